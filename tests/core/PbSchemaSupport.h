// Test helpers that check a family schema from its compiled descriptors: the
// message and field counts of a tree, the rules every family file keeps, and
// the family shape (method k in field k + 1, named after its message).
#pragma once

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kotest {

struct SchemaCounts {
    int messages = 0;
    int fields = 0;
};

// Messages (the root included) and fields of a message tree.
inline SchemaCounts countTree(const google::protobuf::Descriptor* d) {
    SchemaCounts c{1, d->field_count()};
    for (int i = 0; i < d->nested_type_count(); ++i) {
        const SchemaCounts n = countTree(d->nested_type(i));
        c.messages += n.messages;
        c.fields += n.fields;
    }
    return c;
}

// "MsgReadAckReq" -> "MSG_READ_ACK_REQ"; a run of capitals is one word
// ("TUNotify" -> "TU_NOTIFY", "QTypeReq" -> "Q_TYPE_REQ").
inline std::string upperSnake(const std::string& camel) {
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::string out;
    for (std::size_t i = 0; i < camel.size(); ++i) {
        const char c = camel[i];
        const bool nextLower = i + 1 < camel.size() && !upper(camel[i + 1]);
        if (i > 0 && upper(c) && (!upper(camel[i - 1]) || nextLower)) out.push_back('_');
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

inline std::string lowerSnake(const std::string& camel) {
    std::string out = upperSnake(camel);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The rules of every family file, below d: fields numbered 1..n in
// declaration order, no default, nothing packed; every nested message used by
// exactly one field of its parent, declared in the order of those fields.
// Required fields are collected by full name into `required`.
inline void checkSchemaRules(const google::protobuf::Descriptor* d, std::set<std::string>& required) {
    SCOPED_TRACE(d->full_name());
    std::vector<const google::protobuf::Descriptor*> used;
    for (int i = 0; i < d->field_count(); ++i) {
        const google::protobuf::FieldDescriptor* f = d->field(i);
        EXPECT_EQ(f->number(), i + 1) << f->name();
        EXPECT_FALSE(f->has_default_value()) << f->name();
        EXPECT_FALSE(f->is_packed()) << f->name();
        if (f->is_required()) required.insert(f->full_name());
        if (f->message_type()) {
            EXPECT_EQ(f->message_type()->containing_type(), d) << f->name();
            used.push_back(f->message_type());
        }
    }
    std::vector<const google::protobuf::Descriptor*> nested;
    for (int i = 0; i < d->nested_type_count(); ++i) nested.push_back(d->nested_type(i));
    EXPECT_EQ(used, nested);
    for (const google::protobuf::Descriptor* n : nested) checkSchemaRules(n, required);
}

// The family shape: MethodType starts with DEFAULT; method k is carried in
// field k + 1, whose message is named after the method and opens with its
// own `header` of a nested `Header`. Field 1 is `method_type`.
inline void checkFamilyShape(const google::protobuf::Descriptor* family) {
    SCOPED_TRACE(family->full_name());
    const google::protobuf::EnumDescriptor* methods = family->FindEnumTypeByName("MethodType");
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->value(0)->name(), "DEFAULT");
    EXPECT_EQ(family->field(0)->name(), "method_type");
    EXPECT_EQ(family->field(0)->enum_type(), methods);
    ASSERT_EQ(family->field_count(), methods->value_count());
    for (int k = 1; k < methods->value_count(); ++k) {
        EXPECT_EQ(methods->value(k)->number(), k);
        const google::protobuf::FieldDescriptor* f = family->FindFieldByNumber(k + 1);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->message_type(), nullptr);
        const std::string& message = f->message_type()->name();
        EXPECT_EQ(methods->FindValueByNumber(k)->name(), upperSnake(message));
        EXPECT_EQ(f->name(), lowerSnake(message));
        ASSERT_GT(f->message_type()->field_count(), 0) << message;
        EXPECT_EQ(f->message_type()->field(0)->name(), "header");
        EXPECT_EQ(f->message_type()->field(0)->message_type(), f->message_type()->nested_type(0));
        EXPECT_EQ(f->message_type()->nested_type(0)->name(), "Header");
    }
}

}  // namespace kotest
