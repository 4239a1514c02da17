#include "Biz/Facade/KoBMObject.h"

#include <gtest/gtest.h>

namespace {

using Json = ko::KoBMObject::Json;

// A model with two declared keys, as server-filled models are.
class RecordModel : public ko::KoBMObject {
public:
    std::int64_t uid = 0;
    std::string name;

    std::shared_ptr<ko::KoBMObject> copy() const override {
        auto other = std::make_shared<RecordModel>();
        other->uid = uid;
        other->name = name;
        return other;
    }

protected:
    bool readKey(std::string_view key, Json& value) const override {
        if (key == "uid")
            value = uid;
        else if (key == "name")
            value = name;
        else
            return false;
        return true;
    }
    bool writeKey(std::string_view key, const Json& value) override {
        if (key == "uid" && value.is_number_integer())
            uid = value.get<std::int64_t>();
        else if (key == "name" && value.is_string())
            name = value.get<std::string>();
        else
            return key == "uid" || key == "name";
        return true;
    }
};

TEST(KoBMObjectTest, UnknownKeysAreIgnoredOnWriteAndNoneOnRead) {
    ko::KoBMObject plain;
    plain.setValueForKey("anything", 5);
    EXPECT_TRUE(plain.valueForKey("anything").is_null());

    RecordModel model;
    model.setValuesForKeys(Json{{"uid", 42}, {"name", "Ann"}, {"server_only", {1, 2}}, {"flag", true}});
    EXPECT_EQ(model.uid, 42);
    EXPECT_EQ(model.name, "Ann");
    EXPECT_EQ(model.valueForKey("uid"), 42);
    EXPECT_TRUE(model.valueForKey("server_only").is_null());

    model.setValuesForKeys(Json::array({1, 2}));  // not a dictionary: nothing changes
    EXPECT_EQ(model.uid, 42);
}

TEST(KoBMObjectTest, ACopyIsAFreshObjectOfTheSameClass) {
    const ko::KoBMObject plain;
    const auto copy = plain.copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &plain);
    EXPECT_EQ(typeid(*copy), typeid(ko::KoBMObject));

    RecordModel model;
    model.uid = 7;
    const auto modelCopy = std::dynamic_pointer_cast<RecordModel>(model.copy());
    ASSERT_TRUE(modelCopy);
    EXPECT_EQ(modelCopy->uid, 7);
}

}  // namespace
