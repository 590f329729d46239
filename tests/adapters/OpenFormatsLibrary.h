#ifndef OPENFORMATSLIBRARY_H
#define OPENFORMATSLIBRARY_H

#include "VxAdapterApi.h"

#include <QList>
#include <QString>

#include <dlfcn.h>

#include <optional>
#include <string>

// The open-format adapter called through its C functions directly, for what the client does
// not pass on: the reason an extraction failed, the reports of a save.
class OpenFormatsLibrary
{
public:
    OpenFormatsLibrary() : library(dlopen(VEXADICT_OPENFORMATS_ADAPTER, RTLD_NOW))
    {
        if (!library)
            return;
        create = resolve<decltype(&vx_reader_create)>("vx_reader_create");
        destroy = resolve<decltype(&vx_reader_destroy)>("vx_reader_destroy");
        parse = resolve<decltype(&vx_reader_parse_object_file)>("vx_reader_parse_object_file");
        childAt = resolve<decltype(&vx_node_child_at)>("vx_node_child_at");
        extract = resolve<decltype(&vx_extract_image)>("vx_extract_image");
        freeBuffer = resolve<decltype(&vx_free_buffer)>("vx_free_buffer");
        lastError = resolve<decltype(&vx_reader_last_error)>("vx_reader_last_error");
        saveWithProgressCall = resolve<decltype(&vx_save_objects_as_with_progress)>(
            "vx_save_objects_as_with_progress");
        if (create && destroy && parse && childAt && extract && freeBuffer && lastError
            && saveWithProgressCall)
            reader = create();
    }
    ~OpenFormatsLibrary()
    {
        if (reader)
            destroy(reader);
        if (library)
            dlclose(library);
    }
    OpenFormatsLibrary(const OpenFormatsLibrary &) = delete;
    OpenFormatsLibrary &operator=(const OpenFormatsLibrary &) = delete;

    bool isOpen() const { return reader != nullptr; }

    // The image node of an image file, or null with the reason in error.
    void *parseImageFile(const QString &path, QString &error)
    {
        const std::wstring name = path.toStdWString();
        void *root = parse(reader, name.c_str());
        if (!root) {
            error = QString::fromWCharArray(lastError(reader));
            return nullptr;
        }
        return childAt(root, 0);
    }

    // Decodes one image and drops its pixels; the reason of a failure goes to error.
    bool decodes(void *node, int index, QString &error)
    {
        std::int32_t width = 0, height = 0, bytesPerLine = 0, format = 0;
        std::uint8_t *pixels = nullptr;
        if (!extract(reader, node, index, &width, &height, &bytesPerLine, &format, &pixels)) {
            error = QString::fromWCharArray(lastError(reader));
            return false;
        }
        freeBuffer(pixels);
        return true;
    }

    // Saves through the call with progress and returns its result code; the reader's last
    // error goes to error.
    std::int32_t saveWithProgress(const QList<void *> &nodes, const QString &path,
        VxSaveProgressCallback callback, void *userData, QString &error)
    {
        const std::wstring name = path.toStdWString();
        const std::int32_t result = saveWithProgressCall(reader, nodes.constData(),
            std::int32_t(nodes.size()), name.c_str(), callback, userData);
        error = QString::fromWCharArray(lastError(reader));
        return result;
    }

private:
    template <typename Function> Function resolve(const char *name)
    {
        return reinterpret_cast<Function>(dlsym(library, name));
    }

    void *library = nullptr;
    void *reader = nullptr;
    decltype(&vx_reader_create) create = nullptr;
    decltype(&vx_reader_destroy) destroy = nullptr;
    decltype(&vx_reader_parse_object_file) parse = nullptr;
    decltype(&vx_node_child_at) childAt = nullptr;
    decltype(&vx_extract_image) extract = nullptr;
    decltype(&vx_free_buffer) freeBuffer = nullptr;
    decltype(&vx_reader_last_error) lastError = nullptr;
    decltype(&vx_save_objects_as_with_progress) saveWithProgressCall = nullptr;
};

#endif // OPENFORMATSLIBRARY_H
