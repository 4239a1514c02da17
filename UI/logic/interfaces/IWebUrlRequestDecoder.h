// ko::IWebUrlRequestDecoder: the chat manager's reader of links handed to the
// application ("ko://..."): it opens what the link asks for. The chat session
// implements it on the chat manager; until then links wait under the user
// default "KoWebUrlRequest".
//
// Thread affinity: main thread only.
#pragma once

#include <string>

namespace ko {

class IWebUrlRequestDecoder {
public:
    virtual ~IWebUrlRequestDecoder() = default;

    virtual void decodeWebUrlReqeustMessage(const std::string& url) = 0;
};

}  // namespace ko
