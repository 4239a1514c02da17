// The small integer kinds the business layer names chats and chat partners
// with: the application's chat type, the character type, the protocol's chat
// type, and the cloud-note, merged-message, public-account scheme and QR-code
// kinds. BizHelper and KoBMUtilConsoleService convert between them; a value
// a conversion does not list becomes 0 unless said otherwise.
#pragma once

#include <cstdint>

namespace ko {

// Chat type of the models and views.
enum KOBMChatType : std::int32_t {
    KOBMChatTypeSystem = 1,
    KOBMChatTypePerson = 2,
    KOBMChatTypeKoChat = 3,
    KOBMChatTypeTopic = 4,
    KOBMChatTypePublicAccount = 7,
    KOBMChatTypeMessageBox = 9,
};

// Character type: the `type` of a character object.
enum KOBMCharacterType : std::int32_t {
    KOBMCharacterTypeSystem = 1,
    KOBMCharacterTypePerson = 3,
    KOBMCharacterTypeKoChat = 4,
    KOBMCharacterTypeTopic = 5,
    KOBMCharacterTypeMessageBox = 6,
    KOBMCharacterTypeMessageBox2 = 7,
    KOBMCharacterTypePublicAccount = 8,
    KOBMCharacterTypeServiceApp = 9,
    KOBMCharacterTypeGroupApp = 11,
    KOBMCharacterTypePhoneContact = 12,
    KOBMCharacterTypeKoDevice = 14,
    KOBMCharacterTypeRobot = 16,
    KOBMCharacterTypeWebIM = 17,
};

// Chat type on the IM protocol.
enum EChatType : std::int32_t {
    EChatTypePerson = 1,
    EChatTypeGroup = 2,
    EChatTypePerson2 = 4,
    EChatTypeTopic = 6,
    EChatTypePublicAccount = 7,
    EChatTypePhoneContact = 8,
    EChatTypeRobot = 9,
    EChatTypeSystem = 100,
};

// Cloud-note chat type and merged-message type share one numbering.
enum CloudNoteChatType : std::uint64_t {
    CloudNoteChatTypePerson = 1,
    CloudNoteChatTypeGroup = 2,
    CloudNoteChatTypeTopic = 3,
    CloudNoteChatTypePublicAccount = 4,
};
enum MergedType : std::uint64_t {
    MergedTypePerson = 1,
    MergedTypeGroup = 2,
    MergedTypeTopic = 3,
    MergedTypePublicAccount = 4,
};

// QR-code type; -1 means "no QR code".
enum QRCodeType : std::int32_t {
    QRCodeTypeNone = -1,
    QRCodeTypePerson = 1,
    QRCodeTypeGroup = 2,
    QRCodeTypePublicAccount = 4,
};

}  // namespace ko
