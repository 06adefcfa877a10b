/*
 * Maps a file in three Win32 steps: the file handle and the mapping object are made at
 * construction, the view only at the first getData or mapAt. Windows of the file share its mapping
 * object but map views of their own, so unmapping the file leaves them valid. Each window also
 * holds a reference to the file, which keeps the mapping open while the window exists. A pointer
 * from getData ends with unmap; a later getData maps again, possibly at another address.
 */
#include "engine/resource/PlainMappedFile_win.h"

#include <vector>

#include "engine/resource/FullPath_win.h"
#include "engine/text/Format.h"

namespace Tk3D {

namespace {

// Names and paths are limited to what the platform's ANSI file functions take.
constexpr DWORD kMaxPath = MAX_PATH; // 260, including the terminating zero

[[noreturn]] void failOpen(const char* fileName, unsigned long error)
{
    // openablePath passes this code in itself, without a failed system call, so the message gives
    // the limit of 259 characters instead of an error number.
    if (error == ERROR_FILENAME_EXCED_RANGE)
        throw JPlainMappedFile::COpenError(
            formatString("JPlainMappedFile::JPlainMappedFile: can't open file '%s' (its full path is longer than "
                         "%lu characters)",
                         fileName, static_cast<unsigned long>(kMaxPath - 1)));
    throw JPlainMappedFile::COpenError(
        formatString("JPlainMappedFile::JPlainMappedFile: can't open file '%s' (error %lu)", fileName, error));
}

std::string openablePath(const char* fileName)
{
    const std::string full = fullPathName(fileName);
    if (full.empty())
        failOpen(fileName, GetLastError());
    // size() leaves out the terminating zero that kMaxPath counts: 259 characters pass, 260 are
    // refused.
    if (full.size() >= kMaxPath)
        failOpen(fileName, ERROR_FILENAME_EXCED_RANGE);
    return full;
}

unsigned long lastError()
{
    return static_cast<unsigned long>(GetLastError());
}

// The window (offset, size) of a file of fileSize bytes, or an error naming the file.
void checkWindow(const std::string& name, uint32_t fileSize, uint64_t offset, uint64_t size)
{
    // The first test keeps fileSize - offset from going below zero. In a file of 100 bytes, offset
    // 90 with size 20 fails because 10 bytes remain, while offset 100 with size 0 passes as an
    // empty window.
    if (offset > fileSize || size > fileSize - offset)
        throw std::out_of_range(formatString(
            "JPlainMappedFile::JChild: window at offset %llu of %llu bytes lies outside file '%s' of %lu bytes",
            static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size), name.c_str(),
            static_cast<unsigned long>(fileSize)));
}

} // namespace

JPlainMappedFile::JPlainMappedFile(const char* fileName, DWORD access, DWORD shareMode, DWORD creationDisposition,
                                   DWORD flagsAndAttributes, uint32_t maximumSize)
    : m_access(access)
{
    DWORD desiredAccess = 0;
    DWORD protection = 0;
    switch (access) {
    case FILE_MAP_READ:
        desiredAccess = GENERIC_READ;
        protection = PAGE_READONLY;
        break;
    // Writes through a copy-on-write view go to private pages and never reach the file, so read
    // access to it is enough.
    case FILE_MAP_COPY:
        desiredAccess = GENERIC_READ;
        protection = PAGE_WRITECOPY;
        break;
    case FILE_MAP_WRITE:
    case FILE_MAP_ALL_ACCESS:
        desiredAccess = GENERIC_READ | GENERIC_WRITE;
        protection = PAGE_READWRITE;
        break;
    default:
        throw std::invalid_argument("JPlainMappedFile::JPlainMappedFile: invalid <access>");
    }
    protection |= SEC_COMMIT;
    m_name = openablePath(fileName);

    m_file = CreateFileA(fileName, desiredAccess, shareMode, nullptr, creationDisposition, flagsAndAttributes, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        failOpen(fileName, lastError());
    try {
        // A given size is taken as the file's size without asking the system. Windows grows a
        // shorter writable file to it when the mapping is made; for a shorter file opened only for
        // reading the mapping fails.
        if (maximumSize != 0) {
            m_size = maximumSize;
        } else {
            DWORD high = 0;
            const DWORD low = GetFileSize(m_file, &high);
            // 0xFFFFFFFF is also a valid low half, as for a file of 4294967295 bytes, so only the
            // last error tells a failure from a size.
            if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
                throw std::runtime_error(
                    formatString("JPlainMappedFile::JPlainMappedFile: can't read the size of file '%s' (error %lu)",
                                 fileName, lastError()));
            if (high != 0)
                throw std::runtime_error(formatString(
                    "JPlainMappedFile::JPlainMappedFile: file '%s' is 4 GB or larger, which is not supported",
                    fileName));
            m_size = low;
        }
        // Windows refuses to map a file of zero bytes, so an empty file keeps a null mapping, for
        // which getData returns null.
        if (m_size != 0) {
            m_mapping = CreateFileMappingA(m_file, nullptr, protection, 0, maximumSize, nullptr);
            if (!m_mapping)
                throw std::runtime_error(
                    formatString("JPlainMappedFile::JPlainMappedFile: can't create mapping for file '%s' (error %lu)",
                                 fileName, lastError()));
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here. The
        // mapping needs no such care: its creation is the last step in this block that can throw.
        CloseHandle(m_file);
        throw;
    }
    GetSystemInfo(&m_systemInfo);
}

JPlainMappedFile::~JPlainMappedFile()
{
    try {
        unmap();
    } catch (...) {
        // Closing the handles below releases the view's file as well.
    }
    if (m_mapping)
        CloseHandle(m_mapping);
    CloseHandle(m_file);
}

// Every view of a file is mapped with the access the file was opened with, so that a pointer
// handed out for reading and one handed out for writing can share the one view.
uint8_t* JPlainMappedFile::mapView() const
{
    if (!m_mapping)
        return nullptr;
    if (!m_view) {
        void* view = MapViewOfFile(m_mapping, m_access, 0, 0, 0);
        if (!view)
            throw std::runtime_error(
                formatString("JPlainMappedFile: can't map view of file '%s' (error %lu)", m_name.c_str(), lastError()));
        m_view = static_cast<uint8_t*>(view);
    }
    return m_view;
}

const uint8_t* JPlainMappedFile::getData() const
{
    return mapView();
}

uint8_t* JPlainMappedFile::getData()
{
    if (m_access == FILE_MAP_READ)
        throw std::runtime_error(
            formatString("JPlainMappedFile: file '%s' is opened read-only; it has no view for writing",
                         m_name.c_str()));
    return mapView();
}

// The base counts only before a view exists: once getData has mapped the file, or when the file is
// empty, the call does nothing. Windows wants a multiple of the allocation granularity and fails
// when the range is taken, which throws here.
void JPlainMappedFile::mapAt(void* base)
{
    if (m_view || !m_mapping)
        return;
    void* view = MapViewOfFileEx(m_mapping, m_access, 0, 0, 0, base);
    if (!view)
        throw std::runtime_error(
            formatString("JPlainMappedFile: can't map view of file '%s' (error %lu)", m_name.c_str(), lastError()));
    m_view = static_cast<uint8_t*>(view);
}

void JPlainMappedFile::unmap()
{
    if (!m_view)
        return;
    if (!UnmapViewOfFile(m_view))
        throw std::runtime_error(
            formatString("JPlainMappedFile: can't unmap view of file '%s' (error %lu)", m_name.c_str(), lastError()));
    m_view = nullptr;
}

JPtr<JMappedMemory> JPlainMappedFile::createChild(uint32_t offset, uint32_t size)
{
    return JPtr<JMappedMemory>(new JChild(this, offset, size));
}

JPlainMappedFile::JChild::JChild(JPlainMappedFile* parent, uint32_t offset, uint32_t size)
    : m_parent(parent), m_offset(offset)
{
    const uint32_t fileSize = parent->getSize();
    // Size 0 becomes the rest of the file: in a file of 1000 bytes, offset 600 gives 400. An
    // offset past the end gives 0 instead of a wrapped difference, and the check below then
    // refuses it by its offset.
    const uint64_t resolved = size != 0 ? size : (offset <= fileSize ? fileSize - offset : 0);
    checkWindow(parent->getName(), fileSize, offset, size != 0 ? size : resolved);
    m_size = static_cast<uint32_t>(resolved);
}

JPlainMappedFile::JChild::~JChild()
{
    try {
        unmap();
    } catch (...) {
        // The parent's handles, closed when it goes, release the view's file as well.
    }
}

uint32_t JPlainMappedFile::JChild::getSize() const
{
    return m_size;
}

JPtr<JMappedMemory> JPlainMappedFile::JChild::createChild(uint32_t offset, uint32_t size)
{
    // Compared by subtraction because offset + size can wrap in 32 bits: 16 + 0xFFFFFFF8 would
    // come out as 8 and pass.
    if (offset > m_size || size > m_size - offset)
        throw std::out_of_range(formatString(
            "JPlainMappedFile::JChild: window at offset %lu of %lu bytes lies outside a window of %lu bytes of "
            "file '%s'",
            static_cast<unsigned long>(offset), static_cast<unsigned long>(size), static_cast<unsigned long>(m_size),
            getName().c_str()));
    const uint32_t childSize = size != 0 ? size : m_size - offset;
    // The new window refers to the file, not to this window, so it stays usable after this one is
    // gone. Offsets add up: 50 inside a window at 600 is 650 in the file.
    JChild* child = new JChild(m_parent, m_offset + offset, childSize);
    child->m_size = childSize; // an empty window at the end of this one, not the rest of the file
    return JPtr<JMappedMemory>(child);
}

uint8_t* JPlainMappedFile::JChild::mapView() const
{
    if (!m_parent->m_mapping || m_size == 0)
        return nullptr;
    if (!m_data) {
        // MapViewOfFile takes only offsets that are multiples of the granularity, so the view
        // starts r bytes early and is r bytes longer. With a granularity of 65536, offset 70000
        // and size 100, r is 4464: 4564 bytes are mapped from 65536, and the data starts 4464
        // bytes into the view.
        const DWORD granularity = m_parent->m_systemInfo.dwAllocationGranularity;
        const uint32_t r = m_offset % granularity;
        void* view = MapViewOfFile(m_parent->m_mapping, m_parent->m_access, 0, m_offset - r,
                                   static_cast<SIZE_T>(m_size) + r);
        if (!view)
            throw std::runtime_error(formatString("JPlainMappedFile::JChild: can't map view of file '%s' (error %lu)",
                                                  m_parent->m_name.c_str(), lastError()));
        m_viewBase = view;
        m_data = static_cast<uint8_t*>(view) + r;
    }
    return m_data;
}

const uint8_t* JPlainMappedFile::JChild::getData() const
{
    return mapView();
}

uint8_t* JPlainMappedFile::JChild::getData()
{
    if (m_parent->m_access == FILE_MAP_READ)
        throw std::runtime_error(
            formatString("JPlainMappedFile::JChild: file '%s' is opened read-only; it has no view for writing",
                         m_parent->m_name.c_str()));
    return mapView();
}

void JPlainMappedFile::JChild::unmap()
{
    if (!m_data)
        return;
    // Windows wants the address that the mapping call returned; m_data can lie past it.
    if (!UnmapViewOfFile(m_viewBase))
        throw std::runtime_error(formatString("JPlainMappedFile::JChild: can't unmap view of file '%s' (error %lu)",
                                              m_parent->m_name.c_str(), lastError()));
    m_data = nullptr;
    m_viewBase = nullptr;
}

JPtr<JPlainMappedFile> createMappedFile(const char* fileName, DWORD flagsAndAttributes, DWORD shareMode)
{
    return JPtr<JPlainMappedFile>(
        new JPlainMappedFile(fileName, FILE_MAP_READ, shareMode, OPEN_EXISTING, flagsAndAttributes, 0));
}

JPtr<JPlainMappedFile> openMappedFile(const char* fileName, DWORD flagsAndAttributes, DWORD shareMode)
{
    return createMappedFile(fileName, flagsAndAttributes, shareMode);
}

} // namespace Tk3D
