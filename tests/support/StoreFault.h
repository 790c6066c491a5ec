// Makes the platform's stores refuse writes of values of one name, as a full disk or a store that turns a
// write down would: a trigger in the root's state database aborts every insert or update of a printer-data
// value (or a registry value) of that name until the object ends. The platform sees its statement fail and
// answers the write with an error, as it would for any refused write.
#pragma once

#include <string>

namespace qvtest {

class StoreFault {
public:
    enum class Store { PrinterData, Registry };
    // Throws std::runtime_error when the state database under the root cannot take the trigger.
    StoreFault(const std::string& root, Store store, const std::string& valueName);
    ~StoreFault();
    StoreFault(const StoreFault&) = delete;
    StoreFault& operator=(const StoreFault&) = delete;

private:
    void Exec(const std::string& sql) const;

    std::string database_;
    std::string table_;
};

}  // namespace qvtest
