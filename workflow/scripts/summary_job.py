"""The summary rule's script (run by Snakemake, which defines `snakemake`)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summarize  # noqa: E402

p = snakemake.params  # noqa: F821
summarize.summary_job(snakemake.output[0], snakemake.log[0], p.format, p.fields, p.rows)  # noqa: F821
