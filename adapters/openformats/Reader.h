#ifndef OPENFORMATS_READER_H
#define OPENFORMATS_READER_H

#include "Document.h"
#include "ImageSaving.h"
#include "JsonDocument.h"
#include "RawImage.h"
#include "VxAdapterApi.h"

#include <memory>
#include <string>
#include <vector>

class Node;

// What a reader handle points to: the document parsed last and the reason of the last
// failure. A new parse drops the previous document, and with it its node handles.
class Reader
{
public:
    const Node *parseDictionary(const VxChar *path, const VxJsonParam *params, std::int32_t count);
    const Node *parseObjectFile(const VxChar *path);
    const Node *parseDlModel(const VxChar *path);
    const Node *parseObjectModel3d(const VxChar *path);
    const VxChar *lastError() const { return error.c_str(); }

    bool extractImage(const Node *node, std::int32_t index, DisplayImage &display);
    // The image's samples at their stored precision, without the domain. Those of the image
    // extracted last are handed over without decoding the file again.
    bool extractSamples(const Node *node, std::int32_t index, RawImage &image);
    // The layout extractSamples would give, from the image's header.
    bool sampleLayout(const Node *node, std::int32_t index, VxSampleLayout &layout);
    std::int32_t imageChannelCount(const Node *node, std::int32_t index) const;
    // A cancelled save leaves the last error "Cancelled".
    SaveOutcome saveImages(const std::vector<const Node *> &nodes, const VxChar *path,
        const SaveProgress &progress = SaveProgress());
    // Records why a request was refused; always false.
    bool refuse(const std::string &reason);

private:
    const Node *adopt(std::unique_ptr<Document> parsed, const std::string &reason);
    void keepDecoded(const Node *node, std::int32_t index, RawImage image);
    void dropDecoded();
    bool startParse(const std::string &path);

    // Declared before the document, which may be built in it.
    JsonDocument::Workspace jsonWorkspace;
    std::unique_ptr<Document> document;
    std::wstring error;
    // The samples of the last extracted image of more than 8 bits until its samples are asked
    // for or another request comes: a client that shows stored samples asks for them right
    // after the image. Byte images are not kept: their samples are the pixels handed out.
    const Node *decodedNode = nullptr;
    std::int32_t decodedIndex = -1;
    RawImage decoded;
};

#endif // OPENFORMATS_READER_H
