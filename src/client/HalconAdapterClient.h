#ifndef HALCONADAPTERCLIENT_H
#define HALCONADAPTERCLIENT_H

#include "DictNode.h"
#include "IconicData.h"
#include "ImageSamples.h"
#include "JsonImportOptions.h"
#include "ParseProgress.h"
#include "SaveProgress.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// Binds one adapter library at run time and turns what it reports into DictNode trees, pixels
// and geometry. Each client has a reader of its own; node handles inside a returned tree stay
// valid only until the next parse on the same client.
//
// Nothing here throws. A failed operation returns an empty result and, where an error text
// pointer is given, stores the adapter's reason in it.
class HalconAdapterClient
{
public:
    // Opens and binds the library; isLoaded() tells whether that worked.
    explicit HalconAdapterClient(const QString &libraryPath);
    ~HalconAdapterClient();
    HalconAdapterClient(const HalconAdapterClient &) = delete;
    HalconAdapterClient &operator=(const HalconAdapterClient &) = delete;

    bool isLoaded() const;

    std::shared_ptr<DictNode> parseFile(const QString &path, QString *errorText = nullptr);
    std::shared_ptr<DictNode> parseFileWithOptions(
        const QString &path, const JsonImportOptions &options, QString *errorText = nullptr);
    std::shared_ptr<DictNode> parseObjectFile(const QString &path, QString *errorText = nullptr);
    std::shared_ptr<DictNode> parseDlModelFile(const QString &path, QString *errorText = nullptr);
    std::shared_ptr<DictNode> parseObjectModel3dFile(
        const QString &path, QString *errorText = nullptr);

    // The parses after this report to progress, which must outlive them; null for none. A
    // parse that progress cancels returns an empty result with the error text "Cancelled".
    void setParseProgress(ParseProgress *progress);

    // "unknown" when the adapter is not loaded.
    QString halconVersion() const;
    // Every value of a control node, unabridged; a list reads "[a, b, ...]".
    QString fullValueText(void *node) const;
    // The same text in the adapter's own code units, borrowed: it is valid only until the next
    // call into the adapter, so the caller converts it at once. A list of millions of values
    // is then converted once, straight into the form it is shown in.
    std::u32string_view fullValueUnits(void *node) const;

    // The calls may come from several threads; they take the reader one at a time. A document's
    // node handles are valid while its generation, counted up by every parse, stays the
    // client's; withDocument runs work while no other thread uses the reader, and only if the
    // document of generation is still there (false otherwise).
    quint64 documentGeneration() const;
    bool withDocument(quint64 generation, const std::function<void()> &work) const;

    // An iconic object is addressed by its node handle and its zero-based index in the bundle.
    // The results own their data; the adapter's buffers are released before returning.
    std::optional<QImage> extractImage(void *node, int index) const;
    std::optional<int> imageChannelCount(void *node, int index) const;
    // The samples of an image as stored, where the adapter hands them out (an optional
    // function of the contract); empty otherwise, and the 8-bit image is all there is. The
    // result holds the adapter's buffer, released when the last copy of it goes.
    bool hasImageSamples() const;
    // The type of the stored samples without fetching them; empty where extractImageSamples
    // would be, or for a type code the client does not know.
    std::optional<SampleFormat> imageSampleFormat(void *node, int index) const;
    std::optional<ImageSamples> extractImageSamples(void *node, int index) const;
    std::optional<RegionRuns> extractRegionRuns(void *node, int index) const;
    std::optional<ContourPoints> extractContourPoints(void *node, int index) const;
    std::optional<ContourPoints> extractPolygonPoints(void *node, int index) const;
    std::optional<ParallelLines> extractParallelLines(void *node, int index) const;

    // The suffixes the adapter's writers write, lower case; empty when it writes what HALCON
    // writes or is not loaded.
    QStringList saveSuffixes() const;
    // The adapter picks HALCON's writer from the path's suffix and the objects' class. Where
    // the adapter can tell how far a save has come (an optional function of the contract), the
    // save reports to progress, if given, and stops when a cancel is asked for there: it then
    // returns false with progress->cancelled set and the error text "Cancelled", and the
    // target is as it was. Without that function the save goes as if no progress were given.
    bool saveObjectAs(void *node, const QString &path, QString *errorText = nullptr,
        SaveProgress *progress = nullptr) const;
    bool saveObjectsAs(const QList<void *> &nodes, const QString &path,
        QString *errorText = nullptr, SaveProgress *progress = nullptr) const;
    // Whether saves report progress and can be cancelled.
    bool hasSaveProgress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

#endif // HALCONADAPTERCLIENT_H
