#pragma once
// demux --title: a whole DVD title, its cells in order over all its VOB files, as one video and
// the audio tracks chosen; --list on a DVD folder shows its titles.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::cli {

// path: a DVD folder, its VIDEO_TS folder or VIDEO_TS.IFO. base empty: "title<N>" beside the
// VIDEO_TS folder. audio as the --audio values (empty: the default track).
int DemuxDvdTitle(const std::string& path, int title, const std::string& base, const std::vector<int32_t>& audio,
                  bool subpictures, bool overwrite, bool json);

// True when path is a DVD folder (or its VIDEO_TS folder, or VIDEO_TS.IFO); then the titles are
// listed and status holds the exit status.
bool ListDvdTitles(const std::string& path, int& status);

} // namespace fw::cli
