#!/bin/sh
# One shard of a tarnwick-run study per array task. The study's folder, on a
# file system every node sees, and its parameter options are the arguments:
#   sbatch --array=0-15 tarnwick-study.sbatch /shared/study --sweep corralradius=10:300:10
# The array must run from 0 without gaps (shard K of N is task K of N tasks).
# A requeued task resumes its shard: the runs it had finished are kept.
#SBATCH --job-name=tarnwick-study
#SBATCH --cpus-per-task=4
#SBATCH --time=04:00:00
#SBATCH --requeue
#SBATCH --output=tarnwick-study-%A_%a.log
set -eu

study=$1
shift
# As many runs at once as Slurm gave the task CPUs.
exec tarnwick-run "$@" \
    --out "$study" \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --resume --quiet
