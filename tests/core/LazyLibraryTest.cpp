#include <QLibraryInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "core/LazyLibrary.h"
#include "core/LibzipFunctions.h"

namespace {

// A function that every libzip has, and one that none has.
struct ZipVersion
{
    decltype(&::zip_libzip_version) zip_libzip_version = nullptr;
    static inline std::atomic<int> binds{0};
    static void bind(LibraryLoader::Symbols& symbol, ZipVersion& api)
    {
        ++binds;
        symbol(api.zip_libzip_version, "zip_libzip_version");
    }
};

struct WithAbsentFunction
{
    decltype(&::zip_libzip_version) zip_libzip_version = nullptr;
    int (*absent)() = nullptr;
    static inline std::atomic<int> binds{0};
    static void bind(LibraryLoader::Symbols& symbol, WithAbsentFunction& api)
    {
        ++binds;
        symbol(api.zip_libzip_version, "zip_libzip_version");
        symbol(api.absent, "quillmarsh_absent_function");
    }
};

// The libzip that the program opens; its soname comes from the build.
QByteArray zipSoname()
{
    return LibzipFunctions::library().soname();
}

} // namespace

TEST(LazyLibrary, LoadsOnceForEveryThreadAndCallsThroughTheTypedPointers)
{
    ZipVersion::binds = 0;
    LazyLibrary<ZipVersion> library(zipSoname());
    std::vector<const ZipVersion*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&library, &slot] { slot = library.functions(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_NE(seen.front(), nullptr);
    for (const ZipVersion* api : seen) {
        EXPECT_EQ(api, seen.front());
    }
    EXPECT_EQ(ZipVersion::binds, 1);
    EXPECT_STREQ(seen.front()->zip_libzip_version(), LIBZIP_VERSION);
}

// A library that is not there, or that lacks a function, fails every use with the same text, naming the library and
// what is missing, and is not tried again.
TEST(LazyLibrary, AMissingLibraryOrFunctionFailsWithATextThatNamesIt)
{
    const QByteArray absent = "libquillmarsh-absent.so.0";
    QString error;
    LazyLibrary<ZipVersion> missingLibrary(absent);
    ZipVersion::binds = 0;
    EXPECT_EQ(missingLibrary.functions(&error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The library libquillmarsh-absent.so.0 cannot be loaded: ")))
        << error.toStdString();
    // dlerror()'s own words follow.
    EXPECT_TRUE(error.contains(QStringLiteral("cannot open shared object file"))) << error.toStdString();
    QString again;
    EXPECT_EQ(missingLibrary.functions(&again), nullptr);
    EXPECT_EQ(again, error);
    EXPECT_EQ(ZipVersion::binds, 0);

    WithAbsentFunction::binds = 0;
    LazyLibrary<WithAbsentFunction> missingFunction(zipSoname());
    EXPECT_EQ(missingFunction.functions(&error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The library %1 cannot be used: it has no function "
                                                "quillmarsh_absent_function (")
                                     .arg(QString::fromLatin1(zipSoname()))))
        << error.toStdString();
    EXPECT_EQ(missingFunction.functions(&again), nullptr);
    EXPECT_EQ(again, error);
    EXPECT_EQ(WithAbsentFunction::binds, 1);
}
