#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>

// A shared library opened by its soname the first time one of its functions is needed, so that an idle program
// maps none of it. Once opened it stays open: its functions may be in use anywhere. The library's own headers stay
// included for its types and for the functions' exact signatures (decltype(&::name)); only the link goes.
class LibraryLoader
{
public:
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    QByteArray soname() const { return m_soname; }

    // Looks the functions up while the library loads; the first one missing fails the whole load.
    class Symbols
    {
    public:
        template <typename Function> void operator()(Function*& target, const char* name)
        {
            target = reinterpret_cast<Function*>(find(name));
        }

    private:
        friend class LibraryLoader;
        explicit Symbols(void* handle) : m_handle(handle) {}
        void* find(const char* name);

        void* m_handle;
        QString m_missing;
    };

protected:
    explicit LibraryLoader(QByteArray soname) : m_soname(std::move(soname)) {}
    ~LibraryLoader() = default;

    // Opens the library and runs `bind` at the first call only, from whichever thread comes first; every call
    // answers the same. False when the library or a function is missing; *error then says which and why.
    template <typename Bind> bool load(Bind&& bind, QString* error)
    {
        std::call_once(m_once, [&] { open(bind); });
        if (!m_loaded && error) {
            *error = m_failure;
        }
        return m_loaded;
    }

private:
    template <typename Bind> void open(Bind& bind)
    {
        void* handle = openLibrary();
        if (!handle) {
            return;
        }
        Symbols symbols(handle);
        bind(symbols);
        finish(handle, symbols);
    }
    void* openLibrary();
    void finish(void* handle, const Symbols& symbols);

    QByteArray m_soname;
    std::once_flag m_once;
    bool m_loaded = false;
    QString m_failure;
};

// The functions `Api` lists, from the library named by its soname. `Api` is a plain struct of function pointers
// with a `static void bind(LibraryLoader::Symbols& symbol, Api& api)` that names each one:
//     symbol(api.QRcode_free, "QRcode_free");
template <typename Api> class LazyLibrary : public LibraryLoader
{
public:
    explicit LazyLibrary(QByteArray soname) : LibraryLoader(std::move(soname)) {}

    // The functions, loaded at the first call; null when they cannot be had (*error says why).
    const Api* functions(QString* error = nullptr)
    {
        return load([this](Symbols& symbols) { Api::bind(symbols, m_api); }, error) ? &m_api : nullptr;
    }

private:
    Api m_api{};
};
