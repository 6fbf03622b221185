#include "dvdplayer/DvdTraceCompare.h"

#include <algorithm>

namespace fw::dvd {

namespace {

// Beyond this many changed lines the middle of two traces is shown as taken out whole and put in
// whole: the search's memory grows with the square of the changes.
constexpr int MaxEdits = 4000;

// Myers' greedy search over the diagonals k = x - y of a[0..n) and b[0..m), keeping the furthest
// x of each diagonal for every round to walk back; appends the lines in reverse order.
void Middle(const std::string* a, int n, const std::string* b, int m, int aBase, int bBase, std::vector<TDiffLine>& out)
{
    std::vector<std::vector<int>> rounds;   // rounds[d][k + d]: furthest x on diagonal k after d edits
    int found = -1;
    for (int d = 0; d <= std::min(n + m, MaxEdits) && found < 0; ++d) {
        std::vector<int> v(size_t(2 * d + 1), 0);
        const std::vector<int>* prev = d > 0 ? &rounds.back() : nullptr;
        for (int k = -d; k <= d; k += 2) {
            const auto before = [&](int kk) { return (*prev)[size_t(kk + d - 1)]; };
            int x = d == 0 ? 0 : (k == -d || (k != d && before(k - 1) < before(k + 1))) ? before(k + 1) : before(k - 1) + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            v[size_t(k + d)] = x;
            if (x >= n && y >= m && found < 0)
                found = d;
        }
        rounds.push_back(std::move(v));
    }
    if (found < 0) {
        for (int y = m; y > 0; --y)
            out.push_back({TDiffKind::Added, 0, bBase + y, b[y - 1]});
        for (int x = n; x > 0; --x)
            out.push_back({TDiffKind::Removed, aBase + x, 0, a[x - 1]});
        return;
    }
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& prev = rounds[size_t(d - 1)];
        const auto before = [&](int kk) { return prev[size_t(kk + d - 1)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && before(k - 1) < before(k + 1));
        const int prevK = down ? k + 1 : k - 1;
        const int prevX = before(prevK), prevY = prevX - prevK;
        while (x > prevX + (down ? 0 : 1) && y > prevY + (down ? 1 : 0)) {
            --x, --y;
            out.push_back({TDiffKind::Same, aBase + x + 1, bBase + y + 1, a[x]});
        }
        if (down) {
            --y;
            out.push_back({TDiffKind::Added, 0, bBase + y + 1, b[y]});
        } else {
            --x;
            out.push_back({TDiffKind::Removed, aBase + x + 1, 0, a[x]});
        }
    }
    while (x > 0 && y > 0) {
        --x, --y;
        out.push_back({TDiffKind::Same, aBase + x + 1, bBase + y + 1, a[x]});
    }
}

} // namespace

std::vector<TDiffLine> CompareLines(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const int n = int(a.size()), m = int(b.size());
    // The lines both start and end with are the same in any case; only the middle is searched.
    int head = 0;
    while (head < n && head < m && a[size_t(head)] == b[size_t(head)])
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && a[size_t(n - 1 - tail)] == b[size_t(m - 1 - tail)])
        ++tail;
    std::vector<TDiffLine> out;
    for (int i = 0; i < tail; ++i)
        out.push_back({TDiffKind::Same, n - i, m - i, a[size_t(n - 1 - i)]});
    Middle(a.data() + head, n - head - tail, b.data() + head, m - head - tail, head, head, out);
    for (int i = head; i > 0; --i)
        out.push_back({TDiffKind::Same, i, i, a[size_t(i - 1)]});
    std::reverse(out.begin(), out.end());
    // Within a change, the removed lines before the added ones.
    for (size_t i = 0; i < out.size();) {
        size_t j = i;
        while (j < out.size() && out[j].Kind != TDiffKind::Same)
            ++j;
        std::stable_partition(out.begin() + std::ptrdiff_t(i), out.begin() + std::ptrdiff_t(j),
                              [](const TDiffLine& l) { return l.Kind == TDiffKind::Removed; });
        i = j + 1;
    }
    return out;
}

std::string DiffText(const std::vector<TDiffLine>& diff, const std::string& olderName, const std::string& newerName,
                     int context)
{
    std::string s;
    const int count = int(diff.size());
    int i = 0;
    while (i < count) {
        if (diff[size_t(i)].Kind == TDiffKind::Same) {
            ++i;
            continue;
        }
        // A hunk: from context lines before this change to context lines after the last change
        // that follows within twice the context.
        const int first = std::max(0, i - context);
        int last = i;
        for (int j = i; j < count && j <= last + 2 * context; ++j) {
            if (diff[size_t(j)].Kind != TDiffKind::Same)
                last = j;
        }
        const int end = std::min(count, last + context + 1);
        // Where the hunk starts in each trace: the first line of it that the trace has, else
        // the line after the ones before it.
        int oldLine = 0, newLine = 0;
        for (int j = first; j < end && (oldLine == 0 || newLine == 0); ++j) {
            if (oldLine == 0 && diff[size_t(j)].OldLine != 0)
                oldLine = diff[size_t(j)].OldLine;
            if (newLine == 0 && diff[size_t(j)].NewLine != 0)
                newLine = diff[size_t(j)].NewLine;
        }
        auto at = [](int line) { return line == 0 ? std::string("the end") : "line " + std::to_string(line); };
        s += "@@ " + at(oldLine) + " of " + olderName + ", " + at(newLine) + " of " + newerName + " @@\n";
        for (int j = first; j < end; ++j) {
            const TDiffLine& l = diff[size_t(j)];
            s += (l.Kind == TDiffKind::Same ? "  " : l.Kind == TDiffKind::Removed ? "- " : "+ ") + l.Text + "\n";
        }
        i = end;
    }
    return s;
}

std::vector<std::string> TraceFileLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find('\n', from);
        if (at == std::string::npos)
            at = text.size();
        std::string line = text.substr(from, at - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != '#')
            lines.push_back(line);
        from = at + 1;
    }
    return lines;
}

} // namespace fw::dvd
