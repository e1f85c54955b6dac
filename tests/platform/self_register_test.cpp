// The self-registration stand-in records where a library was installed.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/selfreg/self_register.h"
#include "temp_home.h"

using testsupport::tempHome;

namespace {

// Reads through a new Registry object, so the tests see what was really stored. The result is
// empty if nothing was recorded under that name.
std::optional<platform::RegistryValue> record(const QString& name) {
    return platform::Registry().value(platform::RootKey::ClassesRoot,
                                      QString::fromLatin1(platform::SelfRegisterKey), name);
}

}  // namespace

TEST(SelfRegister, RecordsTheLatestPlaceOfAFileAndNothingForAMissingOne) {
    // Both files are called libx.so but lie in different folders. Records go by the file name
    // alone, so the second registration replaces the path left by the first.
    const QString first = testsupport::writeFile(tempHome() + "/a/lib/libx.so", "x");
    const QString second = testsupport::writeFile(tempHome() + "/b/lib/libx.so", "x");
    ASSERT_TRUE(platform::DLLSelfRegister(first));
    ASSERT_TRUE(platform::DLLSelfRegister(second));
    ASSERT_TRUE(record("libx.so"));
    EXPECT_EQ(record("libx.so")->type, platform::RegistryValue::String);
    EXPECT_EQ(record("libx.so")->text.toStdString(), second.toStdString());

    EXPECT_FALSE(platform::DLLSelfRegister(tempHome() + "/a/lib/missing.so"));
    // An existing folder is refused just like a missing file, and neither leaves a record under
    // its last path part.
    EXPECT_FALSE(platform::DLLSelfRegister(tempHome() + "/a/lib"));
    EXPECT_FALSE(platform::DLLSelfRegister(QString()));
    EXPECT_FALSE(record("missing.so"));
    EXPECT_FALSE(record("lib"));
}
