#pragma once
// Source clips shared by the encoder tests (made once with ffmpeg, cached in the build tree).

#include <string>

#include "TestSupport.h"

// The ffmpeg arguments of an MPEG-1 clip of the given size and rate, 4:3, 1150 kbit/s like a VCD.
inline std::string Mpeg1ClipArgs(const std::string& size, const std::string& rate, const std::string& seconds,
                                 int gop)
{
    return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + " -t " + seconds +
           " -c:v mpeg1video -b:v 1150k -g " + std::to_string(gop) + " -bf 2 -aspect 4:3 -f mpeg1video";
}

// 60 frames of 352 x 288 at 25 fps.
inline std::string PalVcdClip()
{
    return fwtest::MakeFixture("enc_pal.m1v", Mpeg1ClipArgs("352x288", "25", "2.4", 12));
}
