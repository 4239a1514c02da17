// A protocol-buffer message reached from a parent through singular message
// fields, created only when something is first stored into it. Converters use
// it where the schema wants a method message or its header present only when
// a header parameter or a body element actually fills it.
//
// Thread affinity: the converting thread; one slot per conversion, not locked.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace kocore {

// One slot per conversion, used on the converting thread only.
class PbMessageSlot {
public:
    // The message itself, already present.
    explicit PbMessageSlot(google::protobuf::Message& message);
    // The message at `path` below `parent`: singular message fields named from
    // the parent downwards ({"msg_request_req", "header"}), at most kMaxDepth.
    // A name that is not such a field makes the slot invalid: type() is null
    // and get() gives null.
    PbMessageSlot(google::protobuf::Message& parent, std::initializer_list<std::string_view> path);

    static constexpr std::size_t kMaxDepth = 4;

    // Type of the message in the slot; null for an invalid path.
    const google::protobuf::Descriptor* type() const { return m_type; }
    // Whether the message exists yet (always for the first constructor).
    bool created() const { return m_message != nullptr; }
    // The message, created along the path (each step marked present) on the
    // first call; null for an invalid path.
    google::protobuf::Message* get();

private:
    google::protobuf::Message* m_parent = nullptr;
    google::protobuf::Message* m_message = nullptr;
    const google::protobuf::Descriptor* m_type = nullptr;
    std::array<const google::protobuf::FieldDescriptor*, kMaxDepth> m_path{};
    std::size_t m_depth = 0;
};

}  // namespace kocore
