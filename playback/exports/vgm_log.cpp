/*
 * Builds the file in one byte vector that opens with a zeroed header, while a running sample count
 * supplies the times. Writes, waits and the loop mark must be called in playing order, because
 * each takes effect at the current end of the data. Finishing copies that data, adds the end
 * command and the tag, and only then fills in the header, whose offsets depend on the final sizes.
 */
#include "playback/exports/vgm_log.h"

#include <algorithm>

namespace vgm {

namespace {

// Low byte first, so 0x171 is stored as 71 01 00 00. The four bytes must already exist; anything
// above 32 bits is dropped.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    putU32(bytes, bytes.size() - 4, value);
}

// One GD3 text: UTF-16LE, ended by a 0 code unit. Latin-1 maps one to one; control characters,
// which no player shows, are left out.
void appendText(std::vector<uint8_t>& bytes, const std::string& text) {
    for (const char c : text) {
        // Where char is signed, 0xE9 would compare as negative and be dropped as a control
        // character.
        const auto unit = static_cast<uint8_t>(c);
        if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
            continue;
        }
        bytes.push_back(unit);
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

}  // namespace

Log::Log() : data_(headerSize, 0) {}

void Log::write(uint16_t reg, uint8_t value) {
    data_.push_back((reg & 0x100) != 0 ? writeBank1 : writeBank0);
    data_.push_back(static_cast<uint8_t>(reg & 0xFF));
    data_.push_back(value);
}

// A wait of 0 adds no command. Longer waits than 65535 are split: 70000 becomes 65535 and then
// 4465.
void Log::wait(uint64_t samples) {
    samples_ += samples;
    while (samples > 0) {
        const auto chunk = static_cast<uint16_t>(std::min<uint64_t>(samples, 0xFFFF));
        if (chunk <= 16) {
            // 1 sample gives 0x70 and 16 give 0x7F.
            data_.push_back(static_cast<uint8_t>(waitShort + chunk - 1));
        } else if (chunk == 735) {
            data_.push_back(waitNtscFrame);
        } else if (chunk == 882) {
            data_.push_back(waitPalFrame);
        } else {
            data_.push_back(waitSamples);
            data_.push_back(static_cast<uint8_t>(chunk & 0xFF));
            data_.push_back(static_cast<uint8_t>(chunk >> 8));
        }
        samples -= chunk;
    }
}

void Log::markLoop() {
    looped_ = true;
    // The data includes the header, so its size is already a file offset. Marking again moves the
    // loop point.
    loopOffset_ = data_.size();
    loopSample_ = samples_;
}

std::vector<uint8_t> Log::finish(const Tags& tags) {
    std::vector<uint8_t> file = data_;
    file.push_back(endOfData);
    const size_t gd3 = file.size();

    std::vector<uint8_t> texts;
    appendText(texts, tags.title);   // track name
    appendText(texts, "");           // track name, Japanese
    appendText(texts, "");           // game name
    appendText(texts, "");           // game name, Japanese
    appendText(texts, tags.system);  // system name
    appendText(texts, "");           // system name, Japanese
    appendText(texts, tags.author);  // author
    appendText(texts, "");           // author, Japanese
    appendText(texts, "");           // release date
    appendText(texts, tags.convertedBy);
    appendText(texts, tags.notes);
    file.insert(file.end(), {'G', 'd', '3', ' '});
    appendU32(file, 0x100);
    // Counts the texts alone, without the 12 bytes of tag header before them.
    appendU32(file, static_cast<uint32_t>(texts.size()));
    file.insert(file.end(), texts.begin(), texts.end());

    file[0] = 'V';
    file[1] = 'g';
    file[2] = 'm';
    file[3] = ' ';
    // Offsets in the header count from the field that holds them.
    putU32(file, eofOffsetField, file.size() - eofOffsetField);
    putU32(file, versionField, version);
    putU32(file, gd3OffsetField, gd3 - gd3OffsetField);
    putU32(file, totalSamplesField, samples_);
    // Without a loop both fields keep the zeros from the constructor, which players read as no
    // loop.
    if (looped_) {
        putU32(file, loopOffsetField, loopOffset_ - loopOffsetField);
        putU32(file, loopSamplesField, samples_ - loopSample_);
    }
    putU32(file, dataOffsetField, headerSize - dataOffsetField);
    putU32(file, ymf262ClockField, ymf262Clock);
    return file;
}

}  // namespace vgm
