# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for veltrano-cli: subcommands, each one's options, the formats after
# --format, and file names where a file is expected. Stands alone: it needs nothing from
# the bash-completion package.

_veltrano_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local subcommands="eval inspect save radar render measure analyze response scale"

    local sub= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case " $subcommands " in
            *" ${COMP_WORDS[i]} "*) sub=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "$subcommands --help --version" -- "$cur"))
        return 0
    fi

    case $prev in
        --format)
            COMPREPLY=($(compgen -W "wav16 wav24 float flac" -- "$cur"))
            return 0
            ;;
        --channel)
            COMPREPLY=($(compgen -W "left right mix best" -- "$cur"))
            return 0
            ;;
        --imd)
            COMPREPLY=($(compgen -W "smpte ccif" -- "$cur"))
            return 0
            ;;
        --forma)
            COMPREPLY=($(compgen -W "sinusoide quadra dente triangolo" -- "$cur"))
            return 0
            ;;
        --out | --csv | --syx | --scl | --kbm-out)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
            ;;
        --sequence)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.sequenza' -- "$cur"))
            return 0
            ;;
        --kbm)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.kbm' -- "$cur"))
            return 0
            ;;
        --scale)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.scl' -- "$cur") $(compgen -f -X '!*.ascl' -- "$cur"))
            return 0
            ;;
        # Options that take a number or a text: nothing sensible to offer.
        --rate | --seconds | --fade | --volume | --fondamentale | --ottava | --quinta | --phi | --binaurale | \
            --cycles | --target | --reference | --series | --fundamental | --harmonics | --band | --steps | --accordo | --sweep)
            COMPREPLY=()
            return 0
            ;;
    esac

    local options=
    case $sub in
        eval) options="--json" ;;
        inspect) options="--json --rate" ;;
        save) options="--out --rate" ;;
        radar) options="--target --cycles --json" ;;
        render) options="--sequence --seconds --out --rate --format --loop --fade --volume --fondamentale --ottava --quinta --phi --binaurale --forma --accordo --sweep --log --steps --imd" ;;
        measure) options="--json --reference --series --channel --scale" ;;
        analyze) options="--json --fundamental --harmonics --band --channel --imd" ;;
        response) options="--json --csv --steps --channel" ;;
        scale) options="--kbm --reference --json --syx --scl --kbm-out" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return 0
    fi
    case $sub in
        inspect | measure | analyze | response)
            # The file to read: .onto files and sequences for inspect, any audio file otherwise.
            compopt -o filenames 2>/dev/null
            if [[ $sub == inspect ]]; then
                COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.onto' -- "$cur") \
                    $(compgen -f -X '!*.sequenza' -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
        scale)
            # A scale file or a built-in tuning's name.
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -W "equabile12 pitagorico naturale mesotonico werckmeister3 kirnberger3 vallotti \
equabile19 equabile24 equabile31 equabile53" -- "$cur") $(compgen -d -- "$cur") \
                $(compgen -f -X '!*.scl' -- "$cur") $(compgen -f -X '!*.ascl' -- "$cur"))
            ;;
        *) COMPREPLY=() ;;  # a formula
    esac
    return 0
}
complete -F _veltrano_cli veltrano-cli
