/*
 * Parses a file into a document by its suffix and answers requests for images, samples, layouts
 * and saves on the nodes of such documents. Each parse function runs startParse first, which
 * discards the previous document, then picks a loader and passes its result through adopt.
 * Failures are recorded by refuse, whose false result callers can return directly. extractImage
 * leaves the decoded samples of a non-byte image behind, and extractSamples takes them over when
 * the same node and index are asked for.
 */
#include "Reader.h"

#include "FileAccess.h"
#include "ImageBundle.h"
#include "ImageDocument.h"
#include "ImageSaving.h"
#include "JsonDocument.h"
#include "NodeDispatch.h"
#include "ObjectModelLoader.h"
#include "OnnxReader.h"
#include "StoredSamples.h"
#include "TextConversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char *const kReadSuffixes
    = ".json, .png, .tif, .tiff, .jpg, .jpeg, .bmp, .jp2, .seq, .ply, "
      ".pcd, .xyz, .pts, .ptx, .obj, .stl, .off, .dxf, .step, .stp and .onnx";

// The comparison is exact, so the suffix must come in lower case and without its dot.
bool isHalconFormat(const std::string &suffix)
{
    return suffix == "hdict" || suffix == "hobj" || suffix == "hdl" || suffix == "om3"
        || suffix == "ima";
}

std::string halconOnly(const std::string &suffix)
{
    return "HALCON's own ." + suffix
        + " files can only be read with HALCON, which this adapter does not use (it reads "
        + kReadSuffixes + ")";
}

std::string notRead(const std::string &suffix, const char *what)
{
    return (suffix.empty() ? std::string("Files without a suffix") : "." + suffix + " files")
        + " are not read as " + what + " by this adapter (it reads " + kReadSuffixes + ")";
}

// Gives null for a null node too, so callers need one test before they answer that the object is
// not an image.
const ImageBundle *imagesOf(const Node *node)
{
    return node ? visitNode(*node, [](const auto &n) { return n.images(); }) : nullptr;
}

} // namespace

bool Reader::refuse(const std::string &reason)
{
    error = text::fromUtf8(reason);
    return false;
}

// The loaders fill reason while the first argument is evaluated; as it is passed by reference,
// their text is in place when this body runs.
const Node *Reader::adopt(std::unique_ptr<Document> parsed, const std::string &reason)
{
    if (!parsed) {
        refuse(reason);
        return nullptr;
    }
    document = std::move(parsed);
    error.clear();
    return document->root();
}

bool Reader::startParse(const std::string &path)
{
    // Must go along with the document: the samples are keyed by a node's address, and a node of
    // the next document could get the same address and match them.
    dropDecoded();
    // Released before the new file is even checked, so a refused file also leaves the reader
    // without a document and with its old nodes invalid.
    document.reset();
    std::string reason;
    return checkReadableFile(path, reason) || refuse(reason);
}

const Node *Reader::parseDictionary(
    const VxChar *path, const VxJsonParam *params, std::int32_t count)
{
    const std::string file = text::toUtf8(path);
    if (!startParse(file))
        return nullptr;
    const std::string suffix = lowerSuffix(file);
    if (suffix != "json") {
        refuse(isHalconFormat(suffix) ? halconOnly(suffix) : notRead(suffix, "dictionaries"));
        return nullptr;
    }
    JsonSettings settings;
    std::string reason;
    // Bad parameters are refused here, before the file is parsed.
    if (!settings.apply(params, count, reason)) {
        refuse(reason);
        return nullptr;
    }
    return adopt(JsonDocument::load(file, settings, jsonWorkspace, reason), reason);
}

const Node *Reader::parseObjectFile(const VxChar *path)
{
    const std::string file = text::toUtf8(path);
    if (!startParse(file))
        return nullptr;
    const std::string suffix = lowerSuffix(file);
    std::string reason;
    if (suffix == "seq")
        return adopt(ImageDocument::loadSequence(file, reason), reason);
    if (imageFormatOf(file) != ImageFormat::Unknown)
        return adopt(ImageDocument::loadImageFile(file, reason), reason);
    refuse(isHalconFormat(suffix) ? halconOnly(suffix) : notRead(suffix, "objects or images"));
    return nullptr;
}

const Node *Reader::parseDlModel(const VxChar *path)
{
    const std::string file = text::toUtf8(path);
    if (!startParse(file))
        return nullptr;
    const std::string suffix = lowerSuffix(file);
    std::string reason;
    if (suffix == "onnx")
        return adopt(OnnxReader::load(file, reason), reason);
    refuse(isHalconFormat(suffix) ? halconOnly(suffix) : notRead(suffix, "deep-learning models"));
    return nullptr;
}

const Node *Reader::parseObjectModel3d(const VxChar *path)
{
    const std::string file = text::toUtf8(path);
    if (!startParse(file))
        return nullptr;
    const std::string suffix = lowerSuffix(file);
    std::string reason;
    if (isObjectModel3dSuffix(suffix))
        return adopt(loadObjectModel3d(file, suffix, reason), reason);
    refuse(isHalconFormat(suffix) ? halconOnly(suffix) : notRead(suffix, "3D object models"));
    return nullptr;
}

bool Reader::extractImage(const Node *node, std::int32_t index, DisplayImage &display)
{
    // Frees the samples kept from the previous image before another is decoded, and makes sure
    // that a failure below leaves none.
    dropDecoded();
    const ImageBundle *bundle = imagesOf(node);
    if (!bundle)
        return refuse("The object is not an image");
    RawImage image;
    std::string reason;
    // Decoding and conversion share reason; the conversion is skipped if decoding fails, so the
    // text comes from the step that failed.
    if (!bundle->decode(index, image, reason) || !toDisplayImage(image, display, reason))
        return refuse(reason);
    keepDecoded(node, index, std::move(image));
    return true;
}

void Reader::keepDecoded(const Node *node, std::int32_t index, RawImage image)
{
    // samples is null when toDisplayImage released the buffer to the display image, which then
    // owns those bytes.
    if (!image.samples || image.info.sampleType == SampleType::UInt8)
        return;
    decodedNode = node;
    decodedIndex = index;
    decoded = std::move(image);
}

void Reader::dropDecoded()
{
    decodedNode = nullptr;
    decodedIndex = -1;
    decoded = RawImage();
}

bool Reader::extractSamples(const Node *node, std::int32_t index, RawImage &image)
{
    const ImageBundle *bundle = imagesOf(node);
    if (!bundle)
        return refuse("The object is not an image");
    // Cannot match by accident while nothing is kept: decodedNode is null then, and a null node
    // was refused above.
    if (node == decodedNode && index == decodedIndex) {
        image = std::move(decoded);
        // Moving empties only the buffer; without this reset the key would still match and a
        // repeated request would get an image without samples. It decodes the file again instead.
        dropDecoded();
        return true;
    }
    dropDecoded();
    std::string reason;
    if (!bundle->decode(index, image, reason))
        return refuse(reason);
    return true;
}

bool Reader::sampleLayout(const Node *node, std::int32_t index, VxSampleLayout &layout)
{
    const ImageBundle *bundle = imagesOf(node);
    const ImageBundle::Object *object = bundle ? bundle->object(index) : nullptr;
    if (!object)
        return refuse("The object is not an image");
    // An object can carry an error of its own; its info is not used then.
    if (!object->error.empty())
        return refuse(object->error);
    const ImageInfo &info = object->info;
    layout.width = info.width;
    layout.height = info.height;
    layout.channels = info.channels;
    layout.sampleType = static_cast<std::int32_t>(contractSampleType(info.sampleType));
    // Alpha is not counted: 1000 RGB pixels of UInt16 take 1000 * 3 * 2 = 6000 bytes, with or
    // without it. Widening the first factor keeps the product in 64 bits.
    layout.bytesPerLine
        = std::int64_t(info.width) * info.channels * bytesPerSample(info.sampleType);
    return true;
}

// Being const, it cannot record a reason as sampleLayout does; -1 alone reports the failure.
std::int32_t Reader::imageChannelCount(const Node *node, std::int32_t index) const
{
    const ImageBundle *bundle = imagesOf(node);
    const ImageBundle::Object *object = bundle ? bundle->object(index) : nullptr;
    if (!object || !object->error.empty())
        return -1;
    return object->info.channels;
}

SaveOutcome Reader::saveImages(
    const std::vector<const Node *> &nodes, const VxChar *path, const SaveProgress &progress)
{
    std::vector<const ImageBundle *> bundles;
    // Every node is checked before saving starts, so one that is not an image refuses the whole
    // request with nothing written.
    for (const Node *node : nodes) {
        const ImageBundle *bundle = imagesOf(node);
        if (!bundle) {
            refuse("Only images can be saved by this adapter");
            return SaveOutcome::Failed;
        }
        bundles.push_back(bundle);
    }
    std::string reason;
    // The leading :: selects the free function; the plain name would find this method.
    const SaveOutcome outcome = ::saveImages(bundles, text::toUtf8(path), reason, progress);
    switch (outcome) {
    case SaveOutcome::Saved:
        error.clear();
        break;
    case SaveOutcome::Failed:
        refuse(reason);
        break;
    case SaveOutcome::Cancelled:
        refuse("Cancelled");
        break;
    }
    return outcome;
}
