# bash completion for vrim: options (the long ones read from `vrim -h`, so that the list
# follows the program), their values, and FASTA/FASTQ files for the inputs.
# Installed by `cmake --install` as <prefix>/share/bash-completion/completions/vrim.

_vrim_long_options() {
  if [ -z "${_vrim_long_cache-}" ]; then
    _vrim_long_cache=$("${1:-vrim}" -h 2>/dev/null | sed -n 's/^      \(--[a-z][a-z-]*\).*/\1/p')
  fi
  printf '%s\n' "$_vrim_long_cache"
}

_vrim() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--name=value": bash splits at "=" when COMP_WORDBREAKS holds it, else one word.
  if [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == "=" ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=""
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
  local values=""
  case $prev in
  --format) values="blast6 bed6 bedpe paf maf sam" ;;
  --names) values="word full" ;;
  --shared-index) values="auto on first second off" ;;
  --preset) values="genome sensitive fast" ;;
  -d | --display) values="0 1 2 3 4 5" ;;
  -r | --reverse) values="0 1 2" ;;
  -M) values="0 1 2 3 4" ;;
  -c) values="1 2" ;;
  -o | --save-profile | --profile)
    COMPREPLY=($(compgen -f -- "$cur"))
    return
    ;;
  --dotplot)
    COMPREPLY=($(compgen -f -X '!*.svg' -- "$cur") $(compgen -d -- "$cur"))
    return
    ;;
  --threads | --min-length | --min-identity | --best | --extend-xdrop | --dotplot-min-length | \
    --scout | -s | -S | -T | -p | -t | -C | -G | -X | -E | -L | -a | -i | -m | -e | -O | -W | -w)
    return
    ;;
  esac
  if [ -n "$values" ]; then
    COMPREPLY=($(compgen -W "$values" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    local short="-h -v -d -r -o -l -s -M -C -G -L -X -E -e -O -S -T -p -c -t -a -i -m -W -w"
    COMPREPLY=($(compgen -W "$short $(_vrim_long_options "${COMP_WORDS[0]}")" -- "$cur"))
    return
  fi
  # Inputs: FASTA and FASTQ files, plain or gzip-compressed, and folders on the way.
  COMPREPLY=($(compgen -f -X '!*.@(fa|fas|fasta|fna|mfa|mfas|fq|fastq|gz|bgz)' -- "$cur")
    $(compgen -d -- "$cur"))
}

shopt -s extglob
complete -o filenames -F _vrim vrim
