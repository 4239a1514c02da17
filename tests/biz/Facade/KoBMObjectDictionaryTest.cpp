#include "Biz/Facade/KoBMObject.h"
#include "Biz/Util/ClassName.h"

#include <gtest/gtest.h>

namespace {

using Json = ko::KoBMObject::Json;

// Models whose keys hold JSON values; a null value stands for "nothing".
// Each level answers its own keys and hands the rest to its base.
template <class Base>
class DictModelLevel : public Base {
protected:
    DictModelLevel(std::vector<std::string> keys) : m_keys(std::move(keys)) {}
    bool own(std::string_view key) const {
        return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
    }
    bool readKey(std::string_view key, Json& value) const override {
        if (!own(key)) return Base::readKey(key, value);
        const auto it = m_values.find(std::string(key));
        value = it == m_values.end() ? Json() : *it;
        return true;
    }
    bool writeKey(std::string_view key, const Json& value) override {
        if (!own(key)) return Base::writeKey(key, value);
        m_values[std::string(key)] = value;
        return true;
    }
    std::vector<std::string> m_keys;
    Json m_values = Json::object();
};

class DictPersonModel : public DictModelLevel<ko::KoBMObject> {
public:
    DictPersonModel() : DictModelLevel({"uid", "name", "hash", ""}) {}

protected:
    void declareKeys(KeyLevels& levels) const override {
        ko::KoBMObject::declareKeys(levels);
        levels.push_back({typeid(DictPersonModel), {"uid", "name", "hash", ""}});
    }
};

class DictStaffModel : public DictModelLevel<DictPersonModel> {
public:
    DictStaffModel() : DictModelLevel({"title", "portraitImage", "extraStaffNames", "note"}) {}

protected:
    void declareKeys(KeyLevels& levels) const override {
        DictPersonModel::declareKeys(levels);
        levels.push_back({typeid(DictStaffModel), {"title", "portraitImage", "extraStaffNames", "note"}});
    }
};

// Declares nothing of its own.
class DictPlainStaffModel : public DictStaffModel {};

TEST(KoBMObjectDictionaryTest, KeysOfTheOwnClassAndOfItsBases) {
    EXPECT_EQ(DictPersonModel().allKeys(), (std::vector<std::string>{"uid", "name", "hash"}));
    EXPECT_EQ(DictStaffModel().allKeys(),
              (std::vector<std::string>{"title", "portraitImage", "extraStaffNames", "note"}));
    EXPECT_EQ(ko::KoBMObject::getAllKeys<DictStaffModel>(), DictStaffModel().allKeys());
    EXPECT_TRUE(DictPlainStaffModel().allKeys().empty());
    EXPECT_TRUE(ko::KoBMObject().allKeys().empty());
    EXPECT_EQ(DictStaffModel().allKeysWithBases().size(), 7u);
}

TEST(KoBMObjectDictionaryTest, DictionaryViewShowsOwnKeysWithValuesButNotTheExcludedNames) {
    DictStaffModel staff;
    staff.setValuesForKeys(Json{{"uid", 5},
                                {"name", "Ann"},
                                {"hash", 9},
                                {"title", "Lead"},
                                {"portraitImage", "img"},
                                {"extraStaffNames", {"x"}}});
    // Only the subclass's own keys, without the null "note" and the excluded names.
    EXPECT_EQ(staff.dictionaryRepresentation(), (Json{{"title", "Lead"}}));

    DictPersonModel person;
    person.setValuesForKeys(Json{{"uid", 5}, {"name", "Ann"}, {"hash", 9}});
    EXPECT_EQ(person.dictionaryRepresentation(), (Json{{"uid", 5}, {"name", "Ann"}}));
    EXPECT_EQ(staff.dictionaryRepresentationForKeys({"uid", "note", "hash", "unknown"}),
              (Json{{"uid", 5}, {"hash", 9}}));
}

TEST(KoBMObjectDictionaryTest, SettingTheDictionaryKeepsValuesWhereItHoldsNull) {
    DictStaffModel staff;
    staff.setValuesForKeys(Json{{"uid", 1}, {"title", "Lead"}});
    staff.setDictionaryRepresentation(
        Json{{"uid", 2}, {"title", nullptr}, {"note", "n"}, {"unknown", 3}, {"name", "Bo"}});
    EXPECT_EQ(staff.valueForKey("uid"), 2);         // a base's key is set
    EXPECT_EQ(staff.valueForKey("title"), "Lead");  // null leaves it as it was
    EXPECT_EQ(staff.valueForKey("note"), "n");
    EXPECT_EQ(staff.valueForKey("name"), "Bo");
    staff.setDictionaryRepresentation(Json::array({1}));
    EXPECT_EQ(staff.valueForKey("uid"), 2);
}

TEST(KoBMObjectDictionaryTest, CopyingVariablesTakesEveryLevelAndSkipsNothing) {
    DictStaffModel from;
    from.setValuesForKeys(Json{{"uid", 8}, {"title", "Lead"}});
    DictStaffModel to;
    to.setValuesForKeys(Json{{"name", "kept"}, {"title", "old"}});
    EXPECT_EQ(&to.copyVarListFromOther(from), &to);
    EXPECT_EQ(to.valueForKey("uid"), 8);
    EXPECT_EQ(to.valueForKey("title"), "Lead");
    EXPECT_EQ(to.valueForKey("name"), "kept");  // nothing in `from`: left alone

    DictPersonModel person;  // knows only the base's keys
    person.copyVarListFromOther(from);
    EXPECT_EQ(person.valueForKey("uid"), 8);
    EXPECT_TRUE(person.valueForKey("title").is_null());
}

TEST(KoBMObjectDictionaryTest, ClassNamesWithoutNamespaces) {
    const DictPlainStaffModel plain;
    const ko::KoBMObject& asBase = plain;
    EXPECT_EQ(ko::className(asBase), "DictPlainStaffModel");
    EXPECT_EQ(ko::className<ko::KoBMObject>(), "KoBMObject");
    EXPECT_EQ(ko::className<DictModelLevel<ko::KoBMObject>>(), "DictModelLevel<ko::KoBMObject>");
    EXPECT_EQ(ko::className<int>(), "int");
}

}  // namespace
