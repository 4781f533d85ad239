"""A stand-in for the GeoClue 2 location service, for python3-dbusmock:

    python3 -m dbusmock --system --template tests/e2e/geoclue_template.py \
        -p '{"latitude": 52.375, "longitude": 4.9}'      # or '{"denied": true}'

A client's Start either refuses (access denied) or reports one location.
"""
import dbus

BUS_NAME = "org.freedesktop.GeoClue2"
MAIN_OBJ = "/org/freedesktop/GeoClue2/Manager"
MAIN_IFACE = "org.freedesktop.GeoClue2.Manager"
SYSTEM_BUS = True

CLIENT_IFACE = "org.freedesktop.GeoClue2.Client"
LOCATION_IFACE = "org.freedesktop.GeoClue2.Location"
CLIENT = "/org/freedesktop/GeoClue2/Client/1"
LOCATION = "/org/freedesktop/GeoClue2/Location/1"


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        "InUse": False,
        "AvailableAccuracyLevel": dbus.UInt32(8),
    }, signature="sv"))
    mock.AddMethods(MAIN_IFACE, [
        ("GetClient", "", "o", f'ret = dbus.ObjectPath("{CLIENT}")'),
        ("CreateClient", "", "o", f'ret = dbus.ObjectPath("{CLIENT}")'),
        ("DeleteClient", "o", "", ""),
        ("AddAgent", "s", "", ""),
    ])
    mock.AddObject(LOCATION, LOCATION_IFACE, dbus.Dictionary({
        "Latitude": dbus.Double(parameters.get("latitude", 0.0)),
        "Longitude": dbus.Double(parameters.get("longitude", 0.0)),
        "Accuracy": dbus.Double(10.0),
        "Altitude": dbus.Double(-1.7976931348623157e308),
        "Speed": dbus.Double(-1.0),
        "Heading": dbus.Double(-1.0),
        "Description": "",
        "Timestamp": dbus.Struct((dbus.UInt64(0), dbus.UInt64(0)), signature="tt"),
    }, signature="sv"), [])
    if parameters.get("denied"):
        start = ('raise dbus.exceptions.DBusException("Geolocation disabled", '
                 'name="org.freedesktop.DBus.Error.AccessDenied")')
    else:
        start = (f'self.Set("{CLIENT_IFACE}", "Location", dbus.ObjectPath("{LOCATION}")); '
                 f'self.Set("{CLIENT_IFACE}", "Active", True); '
                 f'self.EmitSignal("{CLIENT_IFACE}", "LocationUpdated", "oo", '
                 f'[dbus.ObjectPath("/"), dbus.ObjectPath("{LOCATION}")])')
    mock.AddObject(CLIENT, CLIENT_IFACE, dbus.Dictionary({
        "Location": dbus.ObjectPath("/"),
        "DistanceThreshold": dbus.UInt32(0),
        "TimeThreshold": dbus.UInt32(0),
        "DesktopId": "",
        "RequestedAccuracyLevel": dbus.UInt32(0),
        "Active": False,
    }, signature="sv"), [
        ("Start", "", "", start),
        ("Stop", "", "", f'self.Set("{CLIENT_IFACE}", "Active", False)'),
    ])
