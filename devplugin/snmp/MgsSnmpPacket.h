// A packet pairs one target with one PDU: a request, or an answer together with its sender.
#pragma once

class IMgsPdu;
class IMgsSnmpTarget;

class IMgsSnmpPacket {
public:
    virtual void destroy() = 0;
    virtual IMgsSnmpPacket* clone(int* status) const = 0;
    virtual bool equals(const IMgsSnmpPacket* other) const = 0;
    // Both setters replace and release the old object; the packet owns the new one.
    virtual void set_target(IMgsSnmpTarget* target) = 0;
    virtual void set_pdu(IMgsPdu* pdu) = 0;
    virtual IMgsSnmpTarget* detach_target() = 0;
    virtual IMgsPdu* detach_pdu() = 0;
    virtual IMgsSnmpTarget* get_target() const = 0;
    virtual IMgsPdu* get_pdu() const = 0;

protected:
    virtual ~IMgsSnmpPacket() = default;
};

class CMgsSnmpPacket : public IMgsSnmpPacket {
public:
    CMgsSnmpPacket() = default;
    CMgsSnmpPacket(const CMgsSnmpPacket&) = delete;
    CMgsSnmpPacket& operator=(const CMgsSnmpPacket&) = delete;

    void destroy() override;
    IMgsSnmpPacket* clone(int* status) const override;
    bool equals(const IMgsSnmpPacket* other) const override;
    void set_target(IMgsSnmpTarget* target) override;
    void set_pdu(IMgsPdu* pdu) override;
    IMgsSnmpTarget* detach_target() override;
    IMgsPdu* detach_pdu() override;
    IMgsSnmpTarget* get_target() const override { return m_target; }
    IMgsPdu* get_pdu() const override { return m_pdu; }

protected:
    ~CMgsSnmpPacket() override;

private:
    IMgsPdu* m_pdu = nullptr;
    IMgsSnmpTarget* m_target = nullptr;
};

IMgsSnmpPacket* mgs_create_snmp_packet(int* err);
