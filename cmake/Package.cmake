# What `cmake --install` and `cpack -G DEB` put beside the program: the man page, made from
# the usage text of the program just built; the Debian copyright file, made from LICENSE;
# NEWS.md. Included by the top CMakeLists.txt after the vrim target.

# The man page runs `vrim -h` (through the emulator when cross-compiling, e.g. qemu-aarch64).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/vrim.1)
  add_custom_command(
    OUTPUT ${man_page} ${man_page}.gz
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/doc/make_manpage.py
            --version ${PROJECT_VERSION} --news ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md
            --output ${man_page} -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vrim>
    DEPENDS vrim ${CMAKE_CURRENT_SOURCE_DIR}/doc/make_manpage.py
            ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md
    COMMENT "Man page vrim.1 from vrim -h"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page} ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "python3 not found: no man page is made or installed")
endif()

# Debian's machine-readable copyright file: LICENSE's notice and text (the MIT licence, which
# Debian names Expat), each line indented by one space and blank lines as " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n+Copyright[^\n]*\n+" "" license_body "${license_text}")
string(STRIP "${license_body}" license_body)
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vrim

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${license_body}
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in the build folder: vrim_<version>_<arch>.deb, installing under /usr.
set(CPACK_PACKAGE_NAME vrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vrim developers")
set(CPACK_PACKAGE_CONTACT "The vrim developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local similarities between DNA sequences")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "finds local similarities between DNA sequences (spaced seeds, gapped X-drop
 extension, Karlin-Altschul statistics), in one multi-FASTA file or between two.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps reads the host's packages only: the libraries are named here.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g")
else()
  # The libraries the binary links, zlib among them, with their versions (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
