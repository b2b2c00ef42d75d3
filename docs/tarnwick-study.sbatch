#!/bin/sh
# One shard of a tarnwick-run study per array task:
#   sbatch --array=0-15 tarnwick-study.sbatch
# then, when all tasks have ended:
#   tarnwick-run --merge /shared/study --out /shared/study
#SBATCH --job-name=tarnwick-study
#SBATCH --cpus-per-task=8
#SBATCH --time=04:00:00
#SBATCH --requeue
#SBATCH --output=tarnwick-study-%A_%a.log
set -eu

# Folder on a file system every node sees.
study=/shared/study

exec tarnwick-run \
    --sweep corralradius=10:300:10 \
    --sweep diffcoef=1e6,1e7,1e8 \
    --out "$study" \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --resume --quiet
