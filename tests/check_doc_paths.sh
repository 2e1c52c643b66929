#!/bin/sh
# check_doc_paths.sh [--links-only] <package root>: every file a shipped document names exists in the
# package. The documents are the package's *.md files; a document names a file with a
# relative link, [text](path), which a reader's viewer resolves from the document's
# folder alone, or with a path in backticks (`examples/tag_lists.c`, `lib/cmake/camsdk/`),
# resolved from the package's root or from the document's folder. Paths with
# placeholders (`lib/<Name>.lib`) or wildcards are patterns, not names, and are not
# checked. --links-only checks the links alone: the Linux install, whose documents also
# name what only the Windows zip holds (bin/camsdk_demo.exe, nuget/).
set -eu
names=1
[ "$1" = --links-only ] && { names=0; shift; }
root=$1
failed=0
for doc in $(cd "$root" && find . -name '*.md' | sort); do
  dir=$(dirname "$doc")
  grep -o '](\([^)#]*\)' "$root/$doc" | sed 's/^](//' | grep -v -E '^$|^[a-z]+:' |
    sort -u | while read -r path; do
      p=${path%/}
      [ -e "$root/$dir/$p" ] || echo "${doc#./} links to $path, which is not there from its folder"
    done
  [ $names = 1 ] || continue
  grep -o '`[^` ]*/[^` ]*`' "$root/$doc" | tr -d '`' | grep -v -E '[<>*$()]|^/|://' |
    sort -u | while read -r path; do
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
