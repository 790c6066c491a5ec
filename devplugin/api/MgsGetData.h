// The get-data request object: GET, SET and table walks against one printer.
#pragma once

#include "devplugin/api/MgsRequestObject.h"
#include "devplugin/snmp/MgsLists.h"

class IMgsGetData {
public:
    virtual void destroy() = 0;
    virtual void set_community(const char* community) = 0;
    virtual int init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
                     const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize) = 0;
    virtual int add_oid_string(const char* oid, bool scalar) = 0;
    virtual int add_oid_integer(const char* oid, const char* suffix, int32_t value) = 0;
    virtual int set_data() = 0;
    // Table walk of the queued columns (root is the first): one PDU per row of root appended to rows,
    // with one binding per column in queued order. A column that runs out before root holds its last
    // OID with endOfMibView in the later rows, over every SNMP version. Sends one GETNEXT per row, and
    // one more for each column that runs out.
    virtual int get_data(IMgsPduList* rows, const char* root) = 0;
    // GET; the first value's text into a buffer of 256 bytes.
    virtual int get_data(char* text) = 0;
    virtual int get_data(int* values, int count) = 0;
    virtual int get_data(int* value) = 0;
    virtual int get_protocol(const char* address, int* protocol) = 0;

protected:
    virtual ~IMgsGetData() = default;
};

class CMgsGetData : public CMgsRequestObject, public IMgsGetData {
public:
    static constexpr size_t kTextSize = 256;

    CMgsGetData() = default;

    void destroy() override { delete this; }
    void set_community(const char* community) override { CMgsRequestObject::set_community(community); }
    int init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
             const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize) override
    {
        return CMgsRequestObject::init(address, protocol, port, version, settings, timeout, retries, maxSize);
    }
    int add_oid_string(const char* oid, bool scalar) override { return add_oid(oid, scalar); }
    int add_oid_integer(const char* oid, const char* suffix, int32_t value) override;
    // An answer with any error status fails: noSuchName and noAccess with -7, tooBig with -210, the
    // others (readOnly, badValue, genErr and the SNMPv2 codes) with -300 minus the error status
    // (mgs_agent_answer_status).
    int set_data() override;
    int get_data(IMgsPduList* rows, const char* root) override;
    int get_data(char* text) override;
    int get_data(int* values, int count) override;
    int get_data(int* value) override;
    int get_protocol(const char* address, int* protocol) override
    {
        return CMgsRequestObject::get_protocol(address, protocol);
    }

    // The status of an answer's error status (0 for none).
    static int answer_status(const IMgsPdu* answer);

protected:
    ~CMgsGetData() override = default;

private:
    int get();
};

IMgsGetData* mgc_create_get_data(int* status);
