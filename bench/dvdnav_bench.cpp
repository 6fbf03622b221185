// The peer of the dvd benchmark: libdvdnav driven through the same remote presses as
// `framewright-cli dvd`, its blocks read and dropped. Prints the blocks it read and where it ended.

#include <cstdio>

#include "DvdnavPeer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dvdnav_bench VOLUME PRESSES\n");
        return 2;
    }
    fwtest::TDvdnavPeer peer;
    if (!peer.Run(argv[1], argv[2])) {
        std::fprintf(stderr, "dvdnav_bench: %s\n", peer.Error().c_str());
        return 1;
    }
    const auto& s = peer.State();
    std::printf("blocks %lld, ended in %s, title %d, chapter %d\n", static_cast<long long>(peer.Blocks()),
                s.Domain.c_str(), s.Title, s.Chapter);
    return 0;
}
