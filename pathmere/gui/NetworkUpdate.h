// What the network panel sends, worked out without widgets: from the checked rows, every found device and the form
// as the user left it, either the copy each device gets (with what its row shows once it accepts) or the refusal and
// the field it concerns.
// A field the user left as the panel filled it keeps each device's own value; an edited start IP counts up by one
// per device. With the DHCP box left undetermined a device with DHCP on takes none of the typed addresses. What each
// device ends with, typed or kept, is checked as a whole, and a refusal names the device.
#pragma once

#include <QList>
#include <QString>

#include "DeviceRecord.h"

struct NetworkForm {
    struct Field {
        QString text;
        bool edited = false;
    };
    Field ip, mask, gateway, sdkPort, httpPort;
    Qt::CheckState dhcp = Qt::Unchecked;
    bool dhcpEdited = false;
};

struct NetworkUpdate {
    enum Field { FIELD_NONE, FIELD_IP, FIELD_MASK, FIELD_GATEWAY, FIELD_SDK_PORT, FIELD_HTTP_PORT };
    struct Device {
        IpDeviceSearchResultExSP record; // the table's
        IpDeviceSearchResultExSP row;    // what the row shows once the device accepts
        IpDeviceSearchResultExSP copy;   // what the device gets
    };
    Field refused = FIELD_NONE;
    QString refusal;
    QList<Device> devices;
};

// The selection in its order (null entries are skipped); every device the searches reported, listed or not, whose
// addresses no other device may take.
NetworkUpdate planNetworkUpdate(const QList<IpDeviceSearchResultExSP>& selection,
                                const QList<IpDeviceSearchResultExSP>& found, const NetworkForm& form);
