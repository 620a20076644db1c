// What the network panel sends, without widgets: which devices take the typed values and which keep their own, and
// what is refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>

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
        {"only the gateway, outside the second's subnet",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.254", true},
         {"80"},
         Qt::Unchecked,
         false,
         {},
         NetworkUpdate::FIELD_GATEWAY,
         "R2 (192.0.2.24) would have the gateway 192.0.2.254, which is no host address of its subnet 192.0.2.0/25"},
        {"only the gateway, inside both subnets",
         {r1, r2},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"192.0.2.100", true},
         {"80"},
         Qt::Unchecked,
         false,
         {"192.0.2.21/24 192.0.2.100 0 80", "192.0.2.24/25 192.0.2.100 0 80"},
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
         "R1 (192.0.2.21) would have the gateway 192.0.2.24, where R2 (192.0.2.24) would be"},
        {"an edited gateway that is no address",
         {r1},
         {"192.0.2.21"},
         {"255.255.255.0"},
         {"0.0.0.0", true},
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

// Each device is checked with the address, mask and gateway it would end with, whichever of them were typed, kept or
// counted up, against every device the searches found, listed or not: whether an update is refused does not depend
// on the order of the rows, and the refusal names the device and what is wrong.
TEST(NetworkUpdate, EachDeviceIsCheckedWithWhatItEndsWithWhateverTheRowOrder) {
    // R1 and R2 static in 192.0.2.0 (R2 in a /25 with a gateway of its own), S1 in another subnet, Z1 reporting no
    // gateway; H1 is found but not listed (another brand than the filter's).
    const auto r1 = device("R1", "192.0.2.21", 0, "192.0.2.1");
    const auto r2 = device("R2", "192.0.2.24", 0, "192.0.2.126", 25);
    const auto s1 = device("S1", "198.51.100.25", 0, "198.51.100.1");
    const auto z1 = device("Z1", "192.0.2.70", 0, "0.0.0.0");
    const auto h1 = device("H1", "192.0.2.41", 0, "192.0.2.1");
    const QList<IpDeviceSearchResultExSP> found{r1, r2, s1, z1, h1};
    const char* const refusedSubnet = "which is no host address of its subnet";
    const struct {
        const char* name;
        QList<IpDeviceSearchResultExSP> selection;
        const char *ip, *mask, *gateway; // typed; null: as the panel filled it from the first row
        std::vector<std::string> sent;
        NetworkUpdate::Field refused;
        std::string refusal;
        bool eitherOrder = false; // the rows reversed give the same
    } cases[] = {
        {"a count-up onto the unlisted device",
         {r1, r2},
         "192.0.2.40",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R2 (192.0.2.24) would take 192.0.2.41, the address of H1 (192.0.2.41)"},
        {"the same, rows reversed",
         {r2, r1},
         "192.0.2.40",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R1 (192.0.2.21) would take 192.0.2.41, the address of H1 (192.0.2.41)"},
        {"one device typed onto the unlisted device",
         {r1},
         "192.0.2.41",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R1 (192.0.2.21) would take 192.0.2.41, the address of H1 (192.0.2.41)"},
        {"the mask alone: the first keeps a gateway outside its subnet",
         {r1, r2},
         nullptr,
         "255.255.255.248",
         nullptr,
         {},
         NetworkUpdate::FIELD_MASK,
         std::string("R1 (192.0.2.21) would have the gateway 192.0.2.1, ") + refusedSubnet + " 192.0.2.16/29"},
        {"the same, rows reversed: the first lands on its network address",
         {r2, r1},
         nullptr,
         "255.255.255.248",
         nullptr,
         {},
         NetworkUpdate::FIELD_MASK,
         "R2 (192.0.2.24) would be at 192.0.2.24/29, the network address of its subnet"},
        {"the mask alone on one device",
         {r2},
         nullptr,
         "255.255.255.248",
         nullptr,
         {},
         NetworkUpdate::FIELD_MASK,
         "R2 (192.0.2.24) would be at 192.0.2.24/29, the network address of its subnet"},
        {"the mask alone over two subnets",
         {s1, r1},
         nullptr,
         "255.255.0.0",
         nullptr,
         {"198.51.100.25/16 198.51.100.1 0 80", "192.0.2.21/16 192.0.2.1 0 80"},
         NetworkUpdate::FIELD_NONE,
         ""},
        {"the mask alone, a device that reports no gateway keeps it",
         {z1},
         nullptr,
         "255.255.0.0",
         nullptr,
         {"192.0.2.70/16 0.0.0.0 0 80"},
         NetworkUpdate::FIELD_NONE,
         ""},
        {"the gateway alone, outside the second's subnet",
         {r1, s1},
         nullptr,
         nullptr,
         "192.0.2.126",
         {},
         NetworkUpdate::FIELD_GATEWAY,
         std::string("S1 (198.51.100.25) would have the gateway 192.0.2.126, ") + refusedSubnet + " 198.51.100.0/24",
         true},
        {"a start IP over two subnets: the second keeps its gateway",
         {r1, s1},
         "192.0.2.60",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         std::string("S1 (198.51.100.25) would have the gateway 198.51.100.1, ") + refusedSubnet + " 192.0.2.0/24",
         true},
        {"every address field typed over two subnets",
         {r1, s1},
         "192.0.2.60",
         "255.255.255.0",
         "192.0.2.1",
         {"192.0.2.60/24 192.0.2.1 0 80", "192.0.2.61/24 192.0.2.1 0 80"},
         NetworkUpdate::FIELD_NONE,
         "",
         true},
        {"counted up past the end of the second's own subnet",
         {r1, r2},
         "192.0.2.126",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R2 (192.0.2.24) would be at 192.0.2.127/25: not enough addresses in the subnet"},
        {"the same, rows reversed: the first lands on its own gateway",
         {r2, r1},
         "192.0.2.126",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R2 (192.0.2.24) would have the gateway 192.0.2.126, where R2 (192.0.2.24) would be"},
        {"one device typed onto its broadcast address",
         {r1},
         "192.0.2.255",
         nullptr,
         nullptr,
         {},
         NetworkUpdate::FIELD_IP,
         "R1 (192.0.2.21) would be at 192.0.2.255/24, the broadcast address of its subnet"},
    };
    for (const auto& c : cases)
        for (bool reversed : {false, true}) {
            if (reversed && !c.eitherOrder)
                continue;
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", rows reversed" : ""));
            QList<IpDeviceSearchResultExSP> selection = c.selection;
            if (reversed)
                std::reverse(selection.begin(), selection.end());
            // The form as the panel fills it from the first row, then what the user typed.
            const QRN8::MMD::IpDeviceSearchResultEx& first = *selection.front();
            NetworkForm form;
            form.ip = {effectiveIpAddress(first)};
            form.mask = {maskText(first.addresses.front())};
            form.gateway = {recordText(first.gateway)};
            form.httpPort = {"80"};
            form.sdkPort = {"8000"};
            for (const auto& typed : {std::make_pair(&form.ip, c.ip), std::make_pair(&form.mask, c.mask),
                                      std::make_pair(&form.gateway, c.gateway)})
                if (typed.second)
                    *typed.first = {typed.second, true};
            const NetworkUpdate update = planNetworkUpdate(selection, found, form);
            EXPECT_EQ(c.refused, update.refused);
            EXPECT_EQ(c.refusal, update.refusal.toStdString());
            EXPECT_EQ(c.sent, sent(update));
        }
}
