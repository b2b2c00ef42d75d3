#!/bin/sh
# One shard of a tarnwick-run study per array task. The study's folder, on a
# file system every node sees, and its parameter options are the arguments:
#   sbatch --array=0-15 tarnwick-study.sbatch /shared/study --sweep corralradius=10:300:10
# The array must run from 0 without gaps (shard K of N is task K of N tasks).
# A requeued task resumes its shard: the runs it had finished are kept.
# Memory: `tarnwick-run ... --dry-run --jobs 4` gives the peak memory of four
# runs at once; ask for it per CPU, with room to spare, in --mem-per-cpu.
#SBATCH --job-name=tarnwick-study
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=500M
#SBATCH --time=04:00:00
#SBATCH --requeue
#SBATCH --output=tarnwick-study-%A_%a.log
set -eu

study=$1
shift
# The shard count is the array's on the first submission. Once the study's
# plan is in its folder it is the plan's, so that a task resubmitted alone
# (sbatch --array=K, where Slurm counts one task) still runs shard K of N.
if [ -e "$study/study-plan.json" ]; then
    shard=$SLURM_ARRAY_TASK_ID
else
    shard=$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT
fi
# A job step, not the batch script, so that scancel --signal=TERM and the
# time limit's TERM reach tarnwick-run, which then stops like Ctrl+C: its
# finished runs are kept for the next --resume. As many runs at once as
# Slurm gave the task CPUs.
exec srun --ntasks=1 tarnwick-run "$@" \
    --out "$study" \
    --shard "$shard" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --resume --quiet
