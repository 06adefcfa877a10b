// A whole file on disk mapped into memory, and windows of such a file (how package entries are
// handed out). Sizes and offsets are 32-bit: files of 4 GB and more are refused.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D {

class JPlainMappedFile : public JMappedMemory {
public:
    // Raised only when the file cannot be opened.
    class COpenError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    class JChild;

    // access: FILE_MAP_READ, FILE_MAP_COPY, FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS. maximumSize 0
    // maps the file at its current size.
    JPlainMappedFile(const char* fileName, DWORD access, DWORD shareMode, DWORD creationDisposition,
                     DWORD flagsAndAttributes, uint32_t maximumSize);
    ~JPlainMappedFile() override;

    uint32_t getSize() const override { return m_size; }
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override;
    std::string getName() const override { return m_name; }
    const uint8_t* getData() const override;
    uint8_t* getData() override;
    void unmap() override;
    void mapAt(void* base) override;

    DWORD access() const { return m_access; }
    bool isMapped() const { return m_view != nullptr; }

private:
    friend class JChild;
    uint8_t* mapView() const;

    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr; // null for an empty file
    DWORD m_access = 0;
    std::string m_name; // the full path
    uint32_t m_size = 0;
    mutable uint8_t* m_view = nullptr;
    SYSTEM_INFO m_systemInfo{};
};

// A window of a parent file. Its view is aligned down to the allocation granularity and covers
// only the window.
class JPlainMappedFile::JChild : public JMappedMemory {
public:
    // size 0 reaches to the end of the parent file. The window must lie inside the file.
    JChild(JPlainMappedFile* parent, uint32_t offset, uint32_t size);
    ~JChild() override;

    uint32_t getSize() const override;
    // A window of the same parent at this window's offset plus the given offset. It must lie
    // inside this window; size 0 reaches to the end of this window.
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override;
    std::string getName() const override { return m_parent->getName(); }
    const uint8_t* getData() const override;
    uint8_t* getData() override;
    void unmap() override;

    uint32_t offset() const { return m_offset; }
    bool isMapped() const { return m_data != nullptr; }

private:
    uint8_t* mapView() const;

    mutable void* m_viewBase = nullptr;
    mutable uint8_t* m_data = nullptr;
    JPtr<JPlainMappedFile> m_parent;
    uint32_t m_offset = 0;
    uint32_t m_size = 0; // resolved at construction: a size of 0 was taken to the end of the file
};

// Opens an existing file for reading (FILE_MAP_READ, OPEN_EXISTING, no maximum size).
JPtr<JPlainMappedFile> createMappedFile(const char* fileName, DWORD flagsAndAttributes, DWORD shareMode);
JPtr<JPlainMappedFile> openMappedFile(const char* fileName, DWORD flagsAndAttributes, DWORD shareMode);

} // namespace Tk3D
