#!/usr/bin/env bash
# Writes the man page of one of Framewright's programs from the program's own --help and
# --version, so the page says what the program does: man-page.sh PROGRAM "SUMMARY" OUT.1.gz
# For framewright-cli every command's own help follows, one subsection each.
set -euo pipefail
program=$1 summary=$2 out=$3
name=$(basename "$program")

# Help text as roff without filling: backslashes doubled, lines that roff would read as requests
# guarded.
verbatim() {
  printf '.nf\n'
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n'
}

version=$("$program" --version | head -n 1)
help=$("$program" --help)
{
  printf '.TH %s 1 "" "%s" "User Commands"\n' "$(tr a-z A-Z <<<"$name")" "$version"
  printf '.SH NAME\n%s \\- %s\n' "${name//-/\\-}" "$summary"
  printf '.SH DESCRIPTION\n'
  verbatim <<<"$help"
  if [ "$name" = framewright-cli ]; then
    printf '.SH COMMANDS\n'
    for command in $(sed -n '/^commands:/,$ s/^  \([a-z][a-z0-9-]*\) .*/\1/p' <<<"$help"); do
      printf '.SS %s\n' "$command"
      "$program" "$command" --help | verbatim
    done
  fi
  printf '.SH VERSION\n%s\n' "$version"
} > "${out%.gz}"
gzip -n -9 -f "${out%.gz}"
