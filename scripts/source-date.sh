# Sourced from the top of the tree by the scripts that build a release's files: exports
# SOURCE_DATE_EPOCH, the time that the files carry, unless it is given. It is the commit's time;
# in sources without git (the release's source archive), the time of the changelog's latest
# entry, as Debian's own builds take it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if git rev-parse --git-dir >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog --show-field Timestamp --file desktop/changelog)
    fi
fi
export SOURCE_DATE_EPOCH
