/*
 * Writes 16-bit stereo WAV or FLAC through libsndfile, whose functions are bound by name at run
 * time. Loading can be asked for early, to learn of a missing library before any file exists; open
 * repeats the check itself. Writing needs a successful open, while close may be called at any time
 * and again by the destructor.
 */
#include "host/native/sound_file_writer.h"

#include <sndfile.h>

#include <cctype>

#include "host/native/shared_library.h"

// The sndfile.h declarations supply only the pointer types here; the calls go through these
// members.
struct SoundFileWriter::Library {
    SharedLibrary library{"libsndfile.so.1", "libsndfile1"};
    decltype(&sf_open_fd) open_fd = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_writef_float) writef_float = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;

    Library() {
        library.bind(open_fd, "sf_open_fd");
        library.bind(command, "sf_command");
        library.bind(writef_float, "sf_writef_float");
        library.bind(close, "sf_close");
        library.bind(strerror, "sf_strerror");
    }
};

// Only a dot after the last slash starts an extension: "out.d/tune" is Unknown, while "tune.WAV"
// is Wav.
SoundFileFormat soundFileFormatOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return SoundFileFormat::Unknown;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "wav") {
        return SoundFileFormat::Wav;
    }
    if (extension == "flac") {
        return SoundFileFormat::Flac;
    }
    return SoundFileFormat::Unknown;
}

SoundFileWriter::SoundFileWriter() = default;

SoundFileWriter::~SoundFileWriter() {
    std::string ignored;
    close(ignored);
}

bool SoundFileWriter::loadLibrary(std::string& error) {
    if (library_ == nullptr) {
        library_ = std::make_unique<Library>();
    }
    if (!library_->library.loaded()) {
        error = library_->library.problem();
        return false;
    }
    return true;
}

bool SoundFileWriter::open(int fd, SoundFileFormat format, uint32_t sampleRate,
                           std::string& error) {
    if (!loadLibrary(error)) {
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format =
        (format == SoundFileFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open when libsndfile closes, so it stays the caller's to
    // close.
    SNDFILE* file = library_->open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        // With no handle to ask, a null one gives the reason for the failed open.
        error = std::string("cannot start the sound file: ") + library_->strerror(nullptr);
        return false;
    }
    // Samples beyond full scale are held at the 16-bit limits, 1.2 becoming 32767, instead of
    // wrapping round to the opposite sign.
    library_->command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = file;
    return true;
}

bool SoundFileWriter::write(const float* interleavedStereo, size_t frames, std::string& error) {
    auto* file = static_cast<SNDFILE*>(file_);
    const auto count = static_cast<sf_count_t>(frames);
    // Counts are in frames, not floats; a short write is a failure.
    if (library_->writef_float(file, interleavedStereo, count) != count) {
        error = std::string("cannot write the sound file: ") + library_->strerror(file);
        return false;
    }
    return true;
}

bool SoundFileWriter::close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    auto* file = static_cast<SNDFILE*>(file_);
    // Forgotten before closing, so that after a failed close the destructor does not free the same
    // handle twice.
    file_ = nullptr;
    if (library_->close(file) != 0) {
        error = "cannot finish the sound file";
        return false;
    }
    return true;
}
