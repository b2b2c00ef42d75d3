# Bash completion for tarnwick-run, on bash-completion's helpers. The options
# and what each takes are read from the program's own --help, so they cannot
# drift from it: PATH, FILE and PROFILEFILE take file names, DIR folders,
# NAME=VALUES (--sweep) the nine parameter names; " ..." after the value
# means that every word up to the next option is one (--merge DIR ...).

# One line "OPTION VALUE MANY" for each option of the help text, the short
# and the long name alike; VALUE is "-" for a flag, MANY "..." or "-".
_tarnwick_run_options()
{
    local line pattern='^(-[[:alnum:]], )?(--[[:alnum:]-]+)( ([A-Z][A-Z/=]*)( \.\.\.)?)?  '
    LC_ALL=C "$1" --help 2>/dev/null | while read -r line; do
        [[ $line =~ $pattern ]] || continue
        local value=${BASH_REMATCH[4]:--} many=${BASH_REMATCH[5]:+...}
        printf '%s %s %s\n' "${BASH_REMATCH[2]}" "$value" "${many:--}"
        [[ ${BASH_REMATCH[1]} ]] &&
            printf '%s %s %s\n' "${BASH_REMATCH[1]%, }" "$value" "${many:--}"
    done
}

# Completes the value of an option that takes VALUE; fails for a flag.
_tarnwick_run_value()
{
    local parameters="corralradius diffcoef conc refillflux tinc tmax xtaldensity savetheta savetime"
    case $1 in
        -) return 1 ;;
        PATH | FILE | PROFILEFILE) _filedir ;;
        DIR) _filedir -d ;;
        NAME=VALUES)
            # Only the name: the values after "=" are the user's.
            if [[ $cur != *=* ]]; then
                COMPREPLY=($(compgen -S = -W "$parameters" -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
    return 0 # any other value (TEXT, N, K/N) is typed, not chosen
}

_tarnwick_run()
{
    local cur prev words cword split
    _init_completion -s || return

    local options option value many
    options=$(_tarnwick_run_options "$(dequote "$1")")

    # The value right after its option, also as --option=value.
    if [[ $prev == -* ]]; then
        while read -r option value many; do
            if [[ $option == "$prev" ]]; then
                [[ $many == ... && $cur == -* && $split != true ]] && break
                _tarnwick_run_value "$value" && return
                break
            fi
        done <<<"$options"
    fi
    # A flag takes no value after "=".
    [[ $split == true ]] && return

    # Every further word of an option that takes many, up to the next option.
    if [[ $cur != -* ]]; then
        local i
        for ((i = cword - 1; i > 0; i--)); do
            [[ ${words[i]} == -* ]] || continue
            while read -r option value many; do
                [[ $option == "${words[i]%%=*}" && $many == ... ]] &&
                    _tarnwick_run_value "$value" && return
            done <<<"$options"
            break
        done
    fi

    COMPREPLY=($(compgen -W "$(while read -r option value many; do
        [[ $option == --* ]] && printf '%s\n' "$option"
    done <<<"$options")" -- "$cur"))
} &&
    complete -F _tarnwick_run tarnwick-run
