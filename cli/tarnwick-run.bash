# Bash completion for tarnwick-run: its options, the parameter names after
# --sweep, files for the file options and folders for the study's.

_tarnwick_run()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local parameters="corralradius diffcoef conc refillflux tinc tmax xtaldensity savetheta savetime"

    case $prev in
        --profile|--area|--params|--from|--netcdf)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --out|--merge)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --sweep)
            if [[ $cur != *=* ]]; then
                COMPREPLY=($(compgen -S = -W "$parameters" -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            return ;;
        --shard|--jobs|-j|--threads|--corralradius|--diffcoef|--conc|--refillflux|--tinc|--tmax|--xtaldensity|--savetheta|--savetime)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        local options="--help --version --json --quiet --yes --threads --profile --area
            --params --from --sweep --out --jobs --resume --replace --shard --merge
            --allow-incomplete --dry-run --progress --netcdf --no-text --netcdf-runs --netcdf-summary"
        local p
        for p in $parameters; do options+=" --$p"; done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}
complete -F _tarnwick_run tarnwick-run
