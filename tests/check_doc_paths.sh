#!/bin/sh
# check_doc_paths.sh <package root>: every file a shipped document names exists in the
# package. The documents are the package's *.md files; a document names a file with a
# relative link, [text](path), resolved from the document's folder, or with a path in
# backticks (`examples/tag_lists.c`, `lib/cmake/camsdk/`), resolved from the package's
# root or from the document's folder. Paths with placeholders (`lib/<Name>.lib`) or
# wildcards are patterns, not names, and are not checked.
set -eu
root=$1
failed=0
for doc in $(cd "$root" && find . -name '*.md' | sort); do
  dir=$(dirname "$doc")
  {
    grep -o '](\([^)#]*\)' "$root/$doc" | sed 's/^](//' | grep -v -E '^$|^[a-z]+:' || true
    grep -o '`[^` ]*/[^` ]*`' "$root/$doc" | tr -d '`' | grep -v -E '[<>*$()]|^/|://' || true
  } | sort -u | while read -r path; do
    p=${path%/}
    [ -e "$root/$dir/$p" ] || [ -e "$root/$p" ] || echo "${doc#./} names $path, which the package lacks"
  done
done >"${TMPDIR:-/tmp}/doc_paths.$$"
if [ -s "${TMPDIR:-/tmp}/doc_paths.$$" ]; then
  cat "${TMPDIR:-/tmp}/doc_paths.$$"
  failed=1
fi
rm -f "${TMPDIR:-/tmp}/doc_paths.$$"
[ $failed = 0 ] && echo "every path the package's documents name is in the package"
exit $failed
