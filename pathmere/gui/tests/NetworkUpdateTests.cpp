// What the network panel sends, without widgets: which devices take the typed values and which keep their own, and
// what is refused before anything is sent.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "NetworkUpdate.h"

namespace {

IpDeviceSearchResultExSP device(const char* serial, const char* address, int dhcp = 0, const char* gateway = "",
                                unsigned short prefix = 24) {
    auto record = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
    record->serialNumber = serial;
    record->ipAddress = address;
    record->dhcpMode = dhcp;
    record->gateway = gateway;
    record->addresses.emplace_back(address, prefix);
    record->protocols.emplace_back(PROTOCOL_HTTP, 80);
    return record;
}

// "address/prefix gateway dhcp http" of each copy, in selection order.
std::vector<std::string> sent(const NetworkUpdate& update) {
    std::vector<std::string> lines;
    for (const NetworkUpdate::Device& d : update.devices)
        lines.push_back(d.copy->addresses.front().address + "/" +
                        std::to_string(d.copy->addresses.front().prefixLength) + " " +
                        (d.copy->gateway.empty() ? "-" : d.copy->gateway) + " " + std::to_string(d.copy->dhcpMode) +
                        " " + std::to_string(d.copy->protocols.front().port));
    return lines;
}

} // namespace

TEST(NetworkUpdate, FieldsLeftAsFilledKeepEachDevicesOwnAndEditedOnesGoToEveryDevice) {
    // R1 and R2 static (R2 in a /25 with a gateway of its own), R3 listed only, D1 and D2 with DHCP on.
    const auto r1 = device("R1", "192.0.2.21", 0, "192.0.2.1");
    const auto r2 = device("R2", "192.0.2.24", 0, "192.0.2.126", 25);
    const auto r3 = device("R3", "192.0.2.22");
    const auto d1 = device("D1", "192.0.2.30", 1, "192.0.2.1");
    const auto d2 = device("D2", "192.0.2.31", 1, "192.0.2.1");
    // The table's row of R1 holds a newer report of it than the selection, as after a search round.
    const auto r1Again = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*r1);
    const QList<IpDeviceSearchResultExSP> table{r1Again, r2, r3, d1, d2};
    using F = NetworkForm::Field;
    const struct {
        const char* name;
        QList<IpDeviceSearchResultExSP> selection;
        F ip, mask, gateway, http;
        Qt::CheckState dhcp;
        bool dhcpEdited;
        std::vector<std::string> sent;
        NetworkUpdate::Field refused;
        const char* refusal;
    } cases[] = {
        {"nothing edited",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.21/24 192.0.2.1 0 80", "192.0.2.24/25 192.0.2.126 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"only the HTTP port",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"8080", true},
         Qt::Unchecked,
         false,
         {"192.0.2.21/24 192.0.2.1 0 8080", "192.0.2.24/25 192.0.2.126 0 8080"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"only the gateway",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.254", true},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.21/24 192.0.2.254 0 80", "192.0.2.24/25 192.0.2.254 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"only the mask",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.0.0", true},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.21/16 192.0.2.1 0 80", "192.0.2.24/16 192.0.2.126 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"an edited start IP counts up",
         {r1, r2},
         {"192.0.2.40", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.40/24 192.0.2.1 0 80", "192.0.2.41/25 192.0.2.126 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"the count-up onto a listed device",
         {r1, r2},
         {"192.0.2.21", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {},
         NetworkUpdate::FIELD_IP,
         "R2 (192.0.2.24) would take 192.0.2.22, the address of R3 (192.0.2.22)"},
        {"onto a checked device that keeps its address",
         {d1, r1},
         {"192.0.2.29", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::PartiallyChecked,
         false,
         {},
         NetworkUpdate::FIELD_IP,
         "R1 (192.0.2.21) would take 192.0.2.30, the address of D1 (192.0.2.30)"},
        {"a device may take its own address",
         {r1},
         {"192.0.2.21", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.21/24 192.0.2.1 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"undetermined: the DHCP device takes no typed address but keeps its place in the count-up",
         {d1, r1},
         {"192.0.2.50", true},
         {"255.255.0.0", true},
         {"192.0.2.254", true},
         {"80"},
         Qt::PartiallyChecked,
         false,
         {"192.0.2.30/24 192.0.2.1 1 80", "192.0.2.51/16 192.0.2.254 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"switched on: every device takes the typed values, none is checked against the table",
         {d1, r1},
         {"192.0.2.21", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Checked,
         true,
         {"192.0.2.21/24 192.0.2.1 1 80", "192.0.2.22/24 192.0.2.1 1 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"switched off, addresses left alone",
         {d1, d2},
         {"192.0.2.30"},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         true,
         {"192.0.2.30/24 192.0.2.1 0 80", "192.0.2.31/24 192.0.2.1 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"switched off onto the DHCP devices' own addresses",
         {d1, d2},
         {"192.0.2.30", true},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         true,
         {"192.0.2.30/24 192.0.2.1 0 80", "192.0.2.31/24 192.0.2.1 0 80"},
         NetworkUpdate::FIELD_NONE,
         nullptr},
        {"a port edited to 0",
         {r1},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.1"},
         {"0", true},
         Qt::Unchecked,
         false,
         {},
         NetworkUpdate::FIELD_HTTP_PORT,
         "Invalid Port"},
        {"an edited gateway a device keeps as its address",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.24", true},
         {"80"},
         Qt::Unchecked,
         false,
         {},
         NetworkUpdate::FIELD_GATEWAY,
         "Invalid Gateway"},
        {"an edited mask with a hole",
         {r1},
         {"192.0.2.21"},
         {"255.0.255.0", true},
         {"192.0.2.1"},
         {"80"},
         Qt::Unchecked,
         false,
         {},
         NetworkUpdate::FIELD_MASK,
         "Invalid Mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkForm form;
        form.ip = c.ip;
        form.mask = c.mask;
        form.gateway = c.gateway;
        form.httpPort = c.http;
        form.sdkPort = {"8000"};
        form.dhcp = c.dhcp;
        form.dhcpEdited = c.dhcpEdited;
        const NetworkUpdate update = planNetworkUpdate(c.selection, table, form);
        EXPECT_EQ(c.refused, update.refused);
        EXPECT_EQ(QString(c.refusal), update.refusal);
        EXPECT_EQ(c.sent, sent(update));
        // The table's records stay as the devices reported them.
        EXPECT_EQ("192.0.2.21", r1->addresses.front().address);
    }
}
