#pragma once
// The client of a resource table: knows the table file, a local directory and a current
// directory, answers every question by resource id, knows the local user through the user list
// beside the table, and reports errors through an error callback and a log beside the table.
//
// Directory numbers: 0 working, 1 test, 2 release, 3 archive (all four kept in the table),
// 4 local (kept only here); 5 in a path request means no directory at all.
//
// Side files, named after the table: the user list ".usr" (zero-terminated computer names back
// to back; a user's id is the position of its name), the age file ".age" and the log
// "<name>[<computer>].log", which keeps about the last 100,000 bytes.
#include <cstdint>
#include <string>
#include <vector>

class CPovTableReader;

class CPovConfig {
public:
    static constexpr int kWorking = 0, kTest = 1, kRelease = 2, kArchive = 3, kLocal = 4, kNoDirectory = 5;
    static constexpr std::size_t kLogLimit = 100000;
    // The most of the user list that is read: some thousands of computer names. A larger file is
    // no list of the table's, and is kept as it is.
    static constexpr std::size_t kMaxUserListBytes = std::size_t(1) << 20;
    // The most of a log that is read to be kept.
    static constexpr std::size_t kLogReadLimit = std::size_t(1) << 20;

    using ErrorCallback = void (*)(const char* text);

    // One resource as CreateBuffer and GetAllResourceData hand it out (268 bytes on disk).
    struct ResourceSlot {
        std::uint32_t id = 0;
        std::int32_t holder = -1;
        char path[260] = {};
    };

    explicit CPovConfig(const char* tableFile = nullptr);
    virtual ~CPovConfig();
    CPovConfig(const CPovConfig&) = delete;
    CPovConfig& operator=(const CPovConfig&) = delete;

    virtual void Reset();
    virtual void ClearNames();
    virtual bool LoadTable();

    void SetErrorCallback(ErrorCallback callback) { m_callback = callback; }
    bool SetDataFile(const char* path);
    bool SetLocalDirectory(const char* path);
    bool SelectDirectory(int n);
    int GetCurrentDirectoryNumber() const { return m_current; }
    const std::string& GetDataFile() const { return m_tableName; }
    const std::string& GetLocalDirectory() const { return m_localDir; }

    // Lookups. An id without an entry fails quietly here: the game probes ids that a content
    // set may leave out, and each report would be a message box.
    bool ResourceExists(int id);
    bool GetRelativePath(int id, std::string& out);
    bool GetPath(int id, std::string& out, bool withDirectory);
    bool GetDirectory(std::string& out);
    int GetResID(const char* path, bool exact, int first, int end);
    int GetResID(const char* path, bool exact) { return GetResID(path, exact, 0, 65536); }
    int GetNumItems();
    bool CreateBuffer(std::vector<ResourceSlot>& slots);
    bool GetAllResourceData(std::vector<ResourceSlot>& slots);
    // -1 too when the user list is there but cannot be read (said once, and kept as it is).
    int GetLocalUserID();
    bool GetUserName(std::string& out, int id);
    bool GetMostUpToDateFiles(bool ask, int spare, int sourceDirectory);
    bool GetMostUpToDateFile(int id, bool ask, int spare, int sourceDirectory);

    // Services shared with the editor.
    bool CopyResource(int id, int destination, int source, bool ask, bool writable);
    bool GetFileTimeStamp(const char* path, std::int64_t& time);
    bool SetFileTimeStampToNow(const char* path);
    bool IsUpToDate(const char* pathA, const char* pathB);
    void CreatePath(const char* filePath);
    bool BuildPath(std::string& out, int id, int directory, bool withDirectory);
    void ReportError(const char* text);
    void WriteLog(const char* text);

    // Names of the side files.
    std::string UserListName() const;
    std::string AgeFileName() const;
    std::string LogName() const;
    // The computer's name: SKARVEL_COMPUTER_NAME when set, else the host name.
    static std::string ComputerName();

    const CPovTableReader* GetTable() const { return m_table; }

protected:
    bool CheckName(const char* op);
    bool CheckString(const char* op, const char* text);
    bool CheckTable();
    bool CheckEntry(const char* op, int id, bool report);
    bool CheckDirectory(const char* op, int n);
    std::string DirectoryPath(int n) const;
    void FreeTable();
    // Reads the table file into table (a reader, or an editor's writer) and keeps it; on failure
    // deletes it and reports why.
    bool ReadTable(CPovTableReader* table);
    void ReportFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    enum class UserList { Read, Missing, Unreadable };
    UserList LoadUserList(std::vector<std::string>& names) const;
    bool UpdateOne(const ResourceSlot& slot, bool ask, int source);

    std::string m_tableName;
    CPovTableReader* m_table = nullptr;
    std::string m_localDir;
    ErrorCallback m_callback = nullptr;
    int m_current = kLocal;
    mutable bool m_saidUnreadableList = false;
};
