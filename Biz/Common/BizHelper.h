// ko::BizHelper: conversions between the business layer's chat and character
// kinds (see BizTypes.h), and the sender name of a message.
//
// Thread affinity: pure static functions, safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

class IKoBMMessage;

class BizHelper {
public:
    BizHelper() = delete;

    // Chat type to character type (the name says otherwise): 1→1, 2→3, 3→4, 4→5, 7→8.
    static std::int32_t getCharacterTypeByCharacterType(std::int32_t chatType);
    // Character type to chat type: 1→1, 3→2, 4→3, 5→4, 6→9, 7→9, 8→7.
    static std::int32_t getChatTypeByChatCharacterType(std::int32_t characterType);
    // Protocol chat type to chat type: 1→2, 2→3, 4→2, 6→4, 7→7, 100→1.
    static std::int32_t getChatTypeByEChatType(std::int32_t eChatType);
    // Character type to protocol chat type: 3→1, 4→2, 5→6, 8→7, 12→8, 16→9.
    static std::int32_t getEChatTypeByByCharacter(std::int32_t characterType);
    // Protocol chat type to character type: 1→3, 2→4, 6→5, 7→8, 8→12, 9→16.
    static std::int32_t getCharacterTypeFromEChatType(std::int32_t eChatType);
    // Chat type to protocol chat type: 2→1, 3→2, 4→6, 7→7, 8→100 (the system chat gives 0).
    static std::int32_t getEChatTypeFromChatType(std::int32_t chatType);
    // Chat type to cloud-note chat type: 2→1, 3→2, 4→3, 7→4.
    static std::uint64_t getCloudNoteChatTypeFromChatType(std::int32_t chatType);
    // Cloud-note chat type to chat type: 1→2, 2→3, 3→4, 4→7.
    static std::int32_t getChatTypeFromCloudNoteChatType(std::uint64_t cloudNoteChatType);
    // Character type to merged type: 3→1, 4→2, 5→3, 8→4.
    static std::uint64_t getMergedTypeFromCharacterType(std::int32_t characterType);
    // Chat type to merged type: 2→1, 3→2, 4→3, 7→4.
    static std::uint64_t getMergedTypeFromChatType(std::int32_t chatType);
    // Merged type to chat type: 1→2, 2→3, 3→4, 4→7.
    static std::int32_t getChatTypeFromMergedType(std::uint64_t mergedType);
    // Public-account scheme to protocol scheme: 3→1, 4→2.
    static std::int64_t getEPubSchemeFromPubMsgScheme(std::int32_t scheme);
    // Protocol scheme to public-account scheme: 1→3, 2→4, anything else 1.
    static std::int32_t getPubMsgSchemeFromEPubScheme(std::int64_t scheme);

    // The sender's name: in a group or topic chat its name in that group
    // (given the message's own sender name as default), elsewhere its display
    // name; the empty text when there is none.
    static std::string getSenderDisplayName(const std::shared_ptr<IKoBMMessage>& message);
    // The sender's account name when it has one, else getSenderDisplayName().
    static std::string getSenderAccount(const std::shared_ptr<IKoBMMessage>& message);
};

}  // namespace ko
