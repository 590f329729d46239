/*
 * Binds an adapter library at run time and turns its raw handles and buffers into Qt values, with
 * the opened library, the reader and the bound functions kept in one Impl. The constructor opens
 * the library, resolves its functions and creates the reader; once one of these steps fails,
 * loaded stays false and the bound functions must not be called. Parsing goes through the adapter
 * to a root handle, from which the tree walk builds the nodes whose handles the extraction and
 * save calls later take back. The extractions check a buffer's shape first, then either take it
 * over or copy it and give it back. A recursive mutex guards the reader in these paths, and a
 * parse counter tells holders of old handles that their document is gone.
 */
#include "HalconAdapterClient.h"

#include "AdapterText.h"
#include "AdapterTreeWalk.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Turns each entry of the function list into its quoted name, so this table, the members of Impl
// and the lookups in loadAllSymbols all grow from the same list.
#define VX_NAME(name) #name,
constexpr const char *kAdapterFunctionNames[] = {VX_REQUIRED_FUNCTIONS(VX_NAME)};
#undef VX_NAME
// The length of this table is also the number of symbols loadAllSymbols must find, so a function
// added to the list needs this number raised with it.
static_assert(std::size(kAdapterFunctionNames) == 42, "the adapter exports 42 functions");

// The parameter borrows the characters of storage, so storage must outlive the adapter call and
// stay unchanged until then. Each text parameter therefore needs a storage string of its own.
VxJsonParam textParam(VxJsonParamName name, const QString &text, std::wstring &storage)
{
    VxJsonParam param{};
    param.name = qint32(name);
    param.valueType = qint32(VxValueType::String);
    storage = text.toStdWString();
    param.stringValue = storage.c_str();
    return param;
}

// JSON literal texts go to the reader typed: integer if they read as one, else real if they
// read as one, else text.
VxJsonParam literalParam(VxJsonParamName name, const QString &text, std::wstring &storage)
{
    // The order of the attempts decides the type: "1" becomes the integer 1, "1.5" and "1e3" fail
    // as integers and become reals, and "HNULL" fails both and stays text. Trying the real first
    // would turn "1" into 1.0.
    bool ok = false;
    const qlonglong integer = text.toLongLong(&ok, 10);
    if (ok) {
        VxJsonParam param{};
        param.name = qint32(name);
        param.valueType = qint32(VxValueType::Integer);
        param.intValue = integer;
        return param;
    }
    const double real = text.toDouble(&ok);
    if (ok) {
        VxJsonParam param{};
        param.name = qint32(name);
        param.valueType = qint32(VxValueType::Real);
        param.realValue = real;
        return param;
    }
    // Only this branch fills storage; the numeric parameters carry their value in themselves.
    return textParam(name, text, storage);
}

QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// A code that is neither of the two colour formats is read as 8-bit grey, one byte per pixel. The
// size check in extractImage then uses that same width, so the two functions must agree on every
// format.
QImage::Format imageFormat(qint32 code)
{
    switch (code) {
    case qint32(VxPixelFormat::Rgb888):
        return QImage::Format_RGB888;
    case qint32(VxPixelFormat::Rgba8888):
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Grayscale8;
    }
}

int bytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB888:
        return 3;
    case QImage::Format_RGBA8888:
        return 4;
    default:
        return 1;
    }
}

// Swaps the order on the way: the adapter gives row and column, QPointF takes x and y. Row 5,
// column 12 becomes the point (12, 5). Both arrays must hold count values, which the callers
// establish with readable() first.
QList<QPointF> toPoints(const double *rows, const double *columns, qint32 count)
{
    QList<QPointF> points;
    points.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        points.append(QPointF(columns[i], rows[i]));
    return points;
}

// A successful extraction may still deliver nothing usable; only a non-negative count with
// every array present (or a count of zero) can be read.
bool readable(qint32 count, std::initializer_list<const void *> arrays)
{
    if (count < 0)
        return false;
    // An empty result is valid even with null arrays, so this test has to come before the one for
    // null pointers.
    if (count == 0)
        return true;
    for (const void *array : arrays) {
        if (!array)
            return false;
    }
    return true;
}

// Called by the adapter in the saving thread.
std::int32_t reportSaveProgress(std::int64_t done, std::int64_t total, void *userData)
{
    // The user data is the SaveProgress that saveWithProgress passed along. The counters are
    // atomics that stand for themselves and publish no other data, so relaxed order is enough;
    // another thread may for a moment see a new done beside an old total.
    auto *progress = static_cast<SaveProgress *>(userData);
    progress->total.store(total, std::memory_order_relaxed);
    progress->done.store(done, std::memory_order_relaxed);
    // The return value is the adapter's only word from the client during a save: 1 asks it to
    // stop, 0 lets it go on.
    return progress->cancelRequested.load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

struct HalconAdapterClient::Impl
{
    void *library = nullptr;
    // Kept after opening because a buffer that is taken over opens the same file again to get its
    // own reference to the library.
    QByteArray libraryFile;
    void *reader = nullptr;
    // True only when the functions are bound and the reader exists. The function pointers alone
    // prove nothing: after a failed binding some may still be set although the library is closed.
    bool loaded = false;
// Each member has the name of the function it points to and takes its type from the adapter's
// declaration. The leading colons are needed, since inside this struct the bare name means the
// member.
#define VX_MEMBER(name) decltype(&::name) name = nullptr;
    VX_REQUIRED_FUNCTIONS(VX_MEMBER)
#undef VX_MEMBER
    // Optional functions: null when the library lacks them.
    decltype(&::vx_extract_image_samples) vx_extract_image_samples = nullptr;
    decltype(&::vx_free_sample_buffer) vx_free_sample_buffer = nullptr;
    // The adapter lets the client keep its pixel buffers past the call that made them.
    bool keepsPixelBuffers = false;
    // Saving with progress, optional.
    decltype(&::vx_save_objects_as_with_progress) vx_save_objects_as_with_progress = nullptr;
    AdapterWalkFunctions walkFunctions;
    std::unique_ptr<AdapterTreeWalk> walk; // made once the library is bound
    // Borrowed from the caller. The tree walk reports to it, and finishParse asks it afterwards
    // whether a missing tree was a cancel or a failure.
    ParseProgress *progress = nullptr;
    // One thread at a time uses the reader: a call from another thread waits for the one that
    // runs. A thread may call again while it holds it (a document's work calling extractions).
    mutable std::recursive_mutex readerMutex;
    // Starts at 0 and is raised under readerMutex before the adapter parses, also for parses that
    // fail, since those may have ended the old document too. It is compared for equality only, so
    // the size of a step has no meaning.
    quint64 parses = 0; // each parse ends the handles of the document before

    bool loadAllSymbols();
    // The common precondition of the calls that take a node. It catches a null handle but cannot
    // tell a stale one; that is what the generation is for.
    bool usable(const void *node) const
    {
        return loaded && node;
    }
    std::shared_ptr<DictNode> parsePath(
        decltype(&::vx_reader_parse_file) parse, const QString &path, QString *errorText);
    std::shared_ptr<DictNode> finishParse(void *root, QString *errorText);
    void storeLastError(QString *errorText) const;
    void freeInts(std::initializer_list<qint32 *> buffers) const;
    void freeDoubles(std::initializer_list<double *> buffers) const;
    std::optional<QImage> adoptPixels(std::uint8_t *pixels, qint32 width, qint32 height,
        qint32 bytesPerLine, QImage::Format format) const;
    bool adoptSamples(std::uint8_t *samples, const VxSampleLayout &layout, qint64 lineBytes,
        int sampleBytes, ImageSamples &result) const;
    std::optional<ContourPoints> extractPointList(
        decltype(&::vx_extract_contour_points) extract, void *node, int index) const;
    bool saveWithProgress(void *const *nodes, qint32 count, const std::wstring &target,
        SaveProgress &progress, QString *errorText) const;
};

bool HalconAdapterClient::Impl::loadAllSymbols()
{
    // Counts the hits instead of stopping at the first miss, so the macro stays a plain statement
    // list. With 41 of the 42 functions found, the binding fails as a whole and the constructor
    // closes the library.
    int resolved = 0;
#define VX_RESOLVE(name)                                                                           \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                \
    resolved += name ? 1 : 0;
    VX_REQUIRED_FUNCTIONS(VX_RESOLVE)
#undef VX_RESOLVE
    if (resolved != int(std::size(kAdapterFunctionNames)))
        return false;
    // Stored samples are used only as a pair: a buffer that cannot be released is never taken.
    vx_extract_image_samples = reinterpret_cast<decltype(vx_extract_image_samples)>(
        dlsym(library, "vx_extract_image_samples"));
    vx_free_sample_buffer = reinterpret_cast<decltype(vx_free_sample_buffer)>(
        dlsym(library, "vx_free_sample_buffer"));
    // Clearing the extraction pointer alone is enough, because hasImageSamples and the sample
    // extractions test only that one.
    if (!vx_extract_image_samples || !vx_free_sample_buffer)
        vx_extract_image_samples = nullptr;
    const auto buffersOutliveCalls = reinterpret_cast<decltype(&::vx_image_buffers_outlive_calls)>(
        dlsym(library, "vx_image_buffers_outlive_calls"));
    // Both the function and a nonzero answer are needed; without them extractImage copies each
    // picture and gives the buffer back before it returns.
    keepsPixelBuffers = buffersOutliveCalls && buffersOutliveCalls() != 0;
    if (!walkFunctions.resolve(library))
        return false;
    // Made after the last check that can fail, so a library that is rejected is closed without a
    // walk that still refers to it.
    walk = std::make_unique<AdapterTreeWalk>(walkFunctions);
    vx_save_objects_as_with_progress = reinterpret_cast<decltype(vx_save_objects_as_with_progress)>(
        dlsym(library, "vx_save_objects_as_with_progress"));
    return true;
}

// The parse calls that take nothing but the path: the adapter reads it as wide text.
std::shared_ptr<DictNode> HalconAdapterClient::Impl::parsePath(
    decltype(&::vx_reader_parse_file) parse, const QString &path, QString *errorText)
{
    // The lock is held from the count to the finished tree. Another thread therefore sees either
    // the old document with its old generation or the new one with its new generation, never a
    // mix.
    const std::lock_guard<std::recursive_mutex> lock(readerMutex);
    ++parses;
    if (!loaded)
        return nullptr;
    const std::wstring file = path.toStdWString();
    return finishParse(parse(reader, file.c_str()), errorText);
}

std::shared_ptr<DictNode> HalconAdapterClient::Impl::finishParse(void *root, QString *errorText)
{
    // The tree is tested before the cancel flag, so a cancel that comes once the tree is complete
    // does not throw it away.
    std::shared_ptr<DictNode> tree = walk->build(root, progress);
    if (tree)
        return tree;
    // Half a tree is never handed out.
    if (progress && progress->cancelled.load()) {
        if (errorText)
            *errorText = QStringLiteral("Cancelled");
        return nullptr;
    }
    // Must run before the reader is used again, while the reader's last error still belongs to
    // this parse. The callers hold readerMutex, which keeps other threads out until then.
    storeLastError(errorText);
    return nullptr;
}

void HalconAdapterClient::Impl::storeLastError(QString *errorText) const
{
    if (errorText)
        *errorText = fromAdapterText(vx_reader_last_error(reader));
}

// Takes all buffers of one extraction at once and passes over null ones, so a caller can release a
// partly filled result without sorting out which arrays arrived.
void HalconAdapterClient::Impl::freeInts(std::initializer_list<qint32 *> buffers) const
{
    for (qint32 *buffer : buffers) {
        if (buffer)
            vx_free_int_buffer(buffer);
    }
}

void HalconAdapterClient::Impl::freeDoubles(std::initializer_list<double *> buffers) const
{
    for (double *buffer : buffers) {
        if (buffer)
            vx_free_double_buffer(buffer);
    }
}

// Contours and polygons arrive in the same shape: row and column arrays of one length.
std::optional<ContourPoints> HalconAdapterClient::Impl::extractPointList(
    decltype(&::vx_extract_contour_points) extract, void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(readerMutex);
    if (!usable(node))
        return std::nullopt;
    // The outputs start as null and zero, so an adapter that reports success but leaves one unset
    // is caught by readable() instead of being read.
    double *rows = nullptr;
    double *columns = nullptr;
    qint32 count = 0;
    if (!extract(reader, node, index, &rows, &columns, &count))
        return std::nullopt;
    std::optional<ContourPoints> result;
    if (readable(count, {rows, columns}))
        result = ContourPoints{toPoints(rows, columns, count)};
    // The points are copies by now. The buffers go back also when the count or the arrays were
    // unusable, otherwise each such answer would leak them.
    freeDoubles({rows, columns});
    return result;
}

HalconAdapterClient::HalconAdapterClient(const QString &libraryPath) : d(std::make_unique<Impl>())
{
    // dlopen takes bytes, and this copy outlives the call for the later reopening by adoptPixels
    // and adoptSamples.
    d->libraryFile = libraryPath.toUtf8();
    // RTLD_NOW resolves the library's own dependencies here, so a missing one shows up as a failed
    // load instead of ending the process at some later call.
    d->library = dlopen(d->libraryFile.constData(), RTLD_NOW);
    if (!d->library)
        return;
    if (!d->loadAllSymbols()) {
        dlclose(d->library);
        // Cleared so that the destructor does not close the handle a second time.
        d->library = nullptr;
        return;
    }
    d->reader = d->vx_reader_create();
    // If no reader could be made, the library stays open but unused until the destructor closes
    // it.
    d->loaded = d->reader != nullptr;
}

HalconAdapterClient::~HalconAdapterClient()
{
    // The walk's record buffers belong to the library.
    d->walk.reset();
    if (d->reader)
        d->vx_reader_destroy(d->reader);
    if (d->library)
        dlclose(d->library);
}

bool HalconAdapterClient::isLoaded() const
{
    return d->loaded;
}

std::shared_ptr<DictNode> HalconAdapterClient::parseFile(const QString &path, QString *errorText)
{
    // Without a loaded library the pointer passed here may be null; parsePath checks loaded before
    // it calls it. The other single-path parses rely on the same check.
    return d->parsePath(d->vx_reader_parse_file, path, errorText);
}

std::shared_ptr<DictNode> HalconAdapterClient::parseFileWithOptions(
    const QString &path, const JsonImportOptions &options, QString *errorText)
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    ++d->parses;
    if (!d->loaded)
        return nullptr;
    // Goes through parsePath, which locks again in the same thread; the recursive mutex allows
    // that. The generation then rises twice for one parse.
    if (!options.overrideDefaults)
        return parseFile(path, errorText);
    // One string for each parameter, declared before params and alive until the adapter returns,
    // because the text parameters point into them.
    std::wstring storage[4];
    // An empty field means the default named beside it: 1 for true, 0 for false and the text HNULL
    // for null. The array conversion has no default here and is passed as it stands, even when
    // empty.
    const VxJsonParam params[4] = {
        literalParam(VxJsonParamName::JsonValueTrue,
            orDefault(options.jsonValueTrue, QStringLiteral("1")), storage[0]),
        literalParam(VxJsonParamName::JsonValueFalse,
            orDefault(options.jsonValueFalse, QStringLiteral("0")), storage[1]),
        literalParam(VxJsonParamName::JsonValueNull,
            orDefault(options.jsonValueNull, QStringLiteral("HNULL")), storage[2]),
        textParam(VxJsonParamName::ConvertJsonArraysTo, options.convertJsonArraysTo, storage[3]),
    };
    const std::wstring file = path.toStdWString();
    void *root = d->vx_reader_parse_file_with_options(
        d->reader, file.c_str(), params, qint32(std::size(params)));
    return d->finishParse(root, errorText);
}

std::shared_ptr<DictNode> HalconAdapterClient::parseObjectFile(
    const QString &path, QString *errorText)
{
    return d->parsePath(d->vx_reader_parse_object_file, path, errorText);
}

std::shared_ptr<DictNode> HalconAdapterClient::parseDlModelFile(
    const QString &path, QString *errorText)
{
    return d->parsePath(d->vx_reader_parse_dl_model_file, path, errorText);
}

std::shared_ptr<DictNode> HalconAdapterClient::parseObjectModel3dFile(
    const QString &path, QString *errorText)
{
    return d->parsePath(d->vx_reader_parse_object_model_3d_file, path, errorText);
}

void HalconAdapterClient::setParseProgress(ParseProgress *progress)
{
    d->progress = progress;
}

QString HalconAdapterClient::halconVersion() const
{
    if (!d->loaded)
        return QStringLiteral("unknown");
    return fromAdapterText(d->vx_adapter_halcon_version());
}

QStringList HalconAdapterClient::saveSuffixes() const
{
    if (!d->loaded)
        return QStringList();
    // Optional, so it stays outside the functions every adapter must have.
    const auto suffixes = reinterpret_cast<decltype(&::vx_adapter_save_suffixes)>(
        dlsym(d->library, "vx_adapter_save_suffixes"));
    if (!suffixes)
        return QStringList();
    // The adapter gives one text with the suffixes separated by spaces. "PNG  tif" becomes "png"
    // and "tif"; the doubled space adds no empty entry.
    return fromAdapterText(suffixes()).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString HalconAdapterClient::fullValueText(void *node) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return QString();
    return fromAdapterText(d->vx_node_full_value_text(d->reader, node));
}

std::u32string_view HalconAdapterClient::fullValueUnits(void *node) const
{
    if (!d->usable(node))
        return {};
    // The text is read as 32-bit units, and the view gets its length by looking for the
    // terminating zero. Nothing is copied, so the view points into the adapter's memory.
    const auto *text
        = reinterpret_cast<const char32_t *>(d->vx_node_full_value_text(d->reader, node));
    return text ? std::u32string_view(text) : std::u32string_view();
}

std::optional<QImage> HalconAdapterClient::extractImage(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return std::nullopt;
    qint32 width = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    qint32 format = 0;
    std::uint8_t *pixels = nullptr;
    if (!d->vx_extract_image(
            d->reader, node, index, &width, &height, &bytesPerLine, &format, &pixels))
        return std::nullopt;
    std::optional<QImage> result;
    const QImage::Format imageLayout = imageFormat(format);
    // Rows shorter than the pixels they must hold would be read past the buffer's end.
    const bool consistent = pixels && width > 0 && height > 0
        && qint64(bytesPerLine) >= qint64(width) * bytesPerPixel(imageLayout);
    // On success the image owns the buffer, so this path must return before the release below. On
    // failure the buffer still belongs to this function and the copy is tried.
    if (consistent && d->keepsPixelBuffers) {
        if (std::optional<QImage> kept
            = d->adoptPixels(pixels, width, height, bytesPerLine, imageLayout))
            return kept;
    }
    if (consistent) {
        // This image only views the adapter's pixels. The explicit copy() is what detaches them;
        // returning the view or a plain assignment of it would leave an image on a released
        // buffer. A null copy, as when memory runs out, gives an empty result.
        const QImage borrowed(pixels, width, height, bytesPerLine, imageLayout);
        QImage owned = borrowed.copy();
        if (!owned.isNull())
            result = std::move(owned);
    }
    if (pixels)
        d->vx_free_buffer(pixels);
    return result;
}

// Read this together with the node handles and hand it to withDocument later. Before the first
// parse it is 0.
quint64 HalconAdapterClient::documentGeneration() const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    return d->parses;
}

bool HalconAdapterClient::withDocument(quint64 generation, const std::function<void()> &work) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    // Work prepared for generation 3 is refused once another parse has made it 4. Check and work
    // run under one lock, so no parse from another thread can come between them, and work may
    // itself call extractions in this thread.
    if (d->parses != generation)
        return false;
    work();
    return true;
}

bool HalconAdapterClient::hasImageSamples() const
{
    return d->loaded && d->vx_extract_image_samples;
}

std::optional<SampleFormat> HalconAdapterClient::imageSampleFormat(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node) || !d->vx_extract_image_samples)
        return std::nullopt;
    VxSampleLayout layout{};
    // The null in place of the sample pointer asks for the layout alone, so there is no buffer to
    // release. The type code is checked before it is cast to the enum below.
    if (!d->vx_extract_image_samples(d->reader, node, index, &layout, nullptr)
        || !isKnownSampleType(layout.sampleType))
        return std::nullopt;
    return SampleFormat{VxSampleType(layout.sampleType), layout.channels};
}

namespace {

// What releases a kept pixel buffer: the adapter's function, and the library held open for it.
struct PixelRelease
{
    // Copied out of Impl, because the image may outlive the client and its function pointers.
    decltype(&::vx_free_buffer) release;
    void *library;
    std::uint8_t *pixels;
};

} // namespace

// An image is shown for a while and may be kept for a step back: where the adapter allows it,
// the image is made on the adapter's buffer, released when the last copy of the image goes,
// instead of copying the whole picture once more. The buffer keeps the library loaded.
std::optional<QImage> HalconAdapterClient::Impl::adoptPixels(std::uint8_t *pixels, qint32 width,
    qint32 height, qint32 bytesPerLine, QImage::Format format) const
{
    // QImage wants its lines on 32-bit boundaries.
    if (bytesPerLine % 4 != 0 || reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0)
        return std::nullopt;
    // RTLD_NOLOAD only adds a reference to a library that is already open and never loads it anew,
    // so the release function is sure to come from the library that made the buffer.
    void *keptLibrary = dlopen(libraryFile.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!keptLibrary)
        return std::nullopt;
    auto *owner = new PixelRelease{vx_free_buffer, keptLibrary, pixels};
    // QImage takes a plain function pointer, so the lambda captures nothing and gets its data
    // through owner. The buffer must be released before the library is closed, since the release
    // function lives in that library.
    const auto cleanup = [](void *info) {
        auto *release = static_cast<PixelRelease *>(info);
        release->release(release->pixels);
        dlclose(release->library);
        delete release;
    };
    QImage image(pixels, width, height, bytesPerLine, format, cleanup, owner);
    // No image took the buffer, so only the record and the extra library reference are undone. The
    // pixels are not released here, because the caller still copies from them and frees them
    // itself.
    if (image.isNull()) {
        delete owner;
        dlclose(keptLibrary);
        return std::nullopt;
    }
    return image;
}

// Samples are held as long as their image is shown, so the adapter's buffer is kept rather
// than copied, which would hold them twice for a moment. The buffer keeps the library loaded
// until it is released, also past the client's end. A buffer whose samples are not aligned to
// their size is copied instead.
bool HalconAdapterClient::Impl::adoptSamples(std::uint8_t *samples, const VxSampleLayout &layout,
    qint64 lineBytes, int sampleBytes, ImageSamples &result) const
{
    // The last line needs no padding after it. Ten lines of 608 bytes with 600 bytes of samples
    // each give 608 * 9 + 600 = 6072 bytes, and counting the full 6080 could reach past the
    // buffer's end.
    const qint64 size = layout.bytesPerLine * (layout.height - 1) + lineBytes;
    // Both the start and the distance between lines must be multiples of the sample size, or some
    // lines would begin off their alignment: with 2-byte samples, a distance of 7 puts the second
    // line on an odd address. All refusals come before result is touched, so the caller can go on
    // to fill it by copying.
    if (layout.bytesPerLine % sampleBytes != 0
        || reinterpret_cast<std::uintptr_t>(samples) % std::uintptr_t(sampleBytes) != 0
        || size > qint64(std::numeric_limits<qsizetype>::max()))
        return false;
    void *keptLibrary = dlopen(libraryFile.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!keptLibrary)
        return false;
    // The function and the library handle are captured by value, so the release works without the
    // client. As with the pixels, the library is closed last.
    const auto release = vx_free_sample_buffer;
    result.owner = std::shared_ptr<const void>(samples, [release, keptLibrary](const void *buffer) {
        release(static_cast<std::uint8_t *>(const_cast<void *>(buffer)));
        dlclose(keptLibrary);
    });
    // The byte array only refers to the samples and does not own them, so it may be used only
    // while owner, or a copy of it, is alive.
    result.data = QByteArray::fromRawData(reinterpret_cast<const char *>(samples), qsizetype(size));
    result.bytesPerLine = qsizetype(layout.bytesPerLine);
    return true;
}

std::optional<ImageSamples> HalconAdapterClient::extractImageSamples(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node) || !d->vx_extract_image_samples)
        return std::nullopt;
    // Zeroed first, so fields the adapter does not fill fail the checks below.
    VxSampleLayout layout{};
    std::uint8_t *samples = nullptr;
    if (!d->vx_extract_image_samples(d->reader, node, index, &layout, &samples))
        return std::nullopt;
    std::optional<ImageSamples> result;
    // An unknown type code gives 0, which the check below refuses, so the code is never cast to an
    // enum value it does not have.
    const int sampleBytes = isKnownSampleType(layout.sampleType)
        ? sampleTypeBytes(VxSampleType(layout.sampleType))
        : 0;
    // The first factor is widened so that the whole product is computed in 64 bits: 640 pixels, 3
    // channels and 2 bytes make 3840 bytes.
    const qint64 lineBytes = qint64(layout.width) * layout.channels * sampleBytes;
    // Lines shorter than their samples would be read past the buffer's end.
    const bool consistent = samples && sampleBytes > 0 && layout.width > 0 && layout.height > 0
        && (layout.channels == 1 || layout.channels == 3) && layout.bytesPerLine >= lineBytes;
    if (consistent) {
        ImageSamples copy;
        copy.width = layout.width;
        copy.height = layout.height;
        copy.channels = layout.channels;
        copy.type = VxSampleType(layout.sampleType);
        // Once this succeeds the samples belong to the result, and returning here is what keeps
        // the release at the end from freeing them a second time.
        if (d->adoptSamples(samples, layout, lineBytes, sampleBytes, copy))
            return copy;
        // The copy drops the padding, so its line distance is exactly the sample bytes of a line.
        // Its owner stays empty, because the byte array holds the data itself.
        copy.bytesPerLine = lineBytes;
        copy.data = QByteArray(lineBytes * layout.height, Qt::Uninitialized);
        if (copy.data.size() == lineBytes * layout.height) {
            for (qint32 y = 0; y < layout.height; ++y)
                std::memcpy(copy.data.data() + lineBytes * y, samples + layout.bytesPerLine * y,
                    size_t(lineBytes));
            result = std::move(copy);
        }
    }
    if (samples)
        d->vx_free_sample_buffer(samples);
    return result;
}

std::optional<int> HalconAdapterClient::imageChannelCount(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return std::nullopt;
    const qint32 channels = d->vx_node_image_channel_count(d->reader, node, index);
    // A negative count is the adapter's sign of failure; zero is passed on as a count.
    if (channels < 0)
        return std::nullopt;
    return channels;
}

std::optional<RegionRuns> HalconAdapterClient::extractRegionRuns(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return std::nullopt;
    qint32 *rows = nullptr;
    qint32 *columnStarts = nullptr;
    qint32 *columnEnds = nullptr;
    qint32 count = 0;
    if (!d->vx_extract_region_runs(
            d->reader, node, index, &rows, &columnStarts, &columnEnds, &count))
        return std::nullopt;
    std::optional<RegionRuns> result;
    if (readable(count, {rows, columnStarts, columnEnds})) {
        RegionRuns runs;
        // A region without runs yields empty lists, not an empty optional, so callers can tell an
        // empty region from a failed extraction. The arrays may be null in that case and are not
        // touched.
        if (count > 0) {
            runs.rows = QList<qint32>(rows, rows + count);
            runs.columnStarts = QList<qint32>(columnStarts, columnStarts + count);
            runs.columnEnds = QList<qint32>(columnEnds, columnEnds + count);
        }
        result = std::move(runs);
    }
    d->freeInts({rows, columnStarts, columnEnds});
    return result;
}

std::optional<ContourPoints> HalconAdapterClient::extractContourPoints(void *node, int index) const
{
    return d->extractPointList(d->vx_extract_contour_points, node, index);
}

std::optional<ContourPoints> HalconAdapterClient::extractPolygonPoints(void *node, int index) const
{
    return d->extractPointList(d->vx_extract_polygon_points, node, index);
}

std::optional<ParallelLines> HalconAdapterClient::extractParallelLines(void *node, int index) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return std::nullopt;
    double *rows1 = nullptr;
    double *columns1 = nullptr;
    qint32 count1 = 0;
    double *rows2 = nullptr;
    double *columns2 = nullptr;
    qint32 count2 = 0;
    if (!d->vx_extract_parallel_lines(
            d->reader, node, index, &rows1, &columns1, &count1, &rows2, &columns2, &count2))
        return std::nullopt;
    std::optional<ParallelLines> result;
    // The two lines have counts of their own and may differ in length. Both must be readable,
    // since half a pair is no result, but all four buffers are released either way.
    if (readable(count1, {rows1, columns1}) && readable(count2, {rows2, columns2}))
        result
            = ParallelLines{toPoints(rows1, columns1, count1), toPoints(rows2, columns2, count2)};
    d->freeDoubles({rows1, columns1, rows2, columns2});
    return result;
}

// The caller holds readerMutex and has checked that the optional function is there. The address of
// progress goes through the adapter to reportSaveProgress, so progress must live until the call
// returns.
bool HalconAdapterClient::Impl::saveWithProgress(void *const *nodes, qint32 count,
    const std::wstring &target, SaveProgress &progress, QString *errorText) const
{
    const qint32 result = vx_save_objects_as_with_progress(
        reader, nodes, count, target.c_str(), &reportSaveProgress, &progress);
    if (result == qint32(VxSaveResult::Saved))
        return true;
    // Any other code is a failure, as the older save functions' zero is.
    progress.cancelled = result == qint32(VxSaveResult::Cancelled);
    storeLastError(errorText);
    return false;
}

bool HalconAdapterClient::saveObjectAs(
    void *node, const QString &path, QString *errorText, SaveProgress *progress) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    if (!d->usable(node))
        return false;
    const std::wstring target = path.toStdWString();
    if (progress && d->vx_save_objects_as_with_progress)
        return d->saveWithProgress(&node, 1, target, *progress, errorText);
    if (d->vx_save_object_as(d->reader, node, target.c_str()))
        return true;
    d->storeLastError(errorText);
    return false;
}

bool HalconAdapterClient::saveObjectsAs(const QList<void *> &nodes, const QString &path,
    QString *errorText, SaveProgress *progress) const
{
    const std::lock_guard<std::recursive_mutex> lock(d->readerMutex);
    // One null handle refuses the whole list, so no partial file is written. These early refusals
    // leave errorText as it was, since the adapter was never asked.
    if (!d->loaded || nodes.isEmpty() || nodes.contains(nullptr))
        return false;
    const std::wstring target = path.toStdWString();
    const auto count = qint32(nodes.size());
    if (progress && d->vx_save_objects_as_with_progress)
        return d->saveWithProgress(nodes.constData(), count, target, *progress, errorText);
    if (d->vx_save_objects_as(d->reader, nodes.constData(), count, target.c_str()))
        return true;
    d->storeLastError(errorText);
    return false;
}

bool HalconAdapterClient::hasSaveProgress() const
{
    return d->loaded && d->vx_save_objects_as_with_progress;
}
