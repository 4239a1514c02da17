// ko::IHDVoiceDecoder: the media engine's decoder of stored high-definition
// voice clips, as the message helpers use it. The media engine implements
// it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations may be called from any thread; callers
// serialise their own conversions.
#pragma once

#include <string>

namespace ko {

class IHDVoiceDecoder {
public:
    // Results of RovurUDI_DecodeStream().
    enum Result : int { kOk = 0, kMissingPath = 135, kUndecodable = 506 };

    virtual ~IHDVoiceDecoder() = default;

    // Decodes the clip at source (frames, each led by a 16-byte header giving
    // its length) into a WAV file at target (UTF-8 paths). kMissingPath when
    // either path is empty, kUndecodable when the source cannot be opened or
    // a frame cannot be decoded; the target may then hold a partial file.
    virtual int RovurUDI_DecodeStream(const std::string& source, const std::string& target) = 0;
};

}  // namespace ko
