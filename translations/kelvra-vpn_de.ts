<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>APIClientError</name>
    <message>
        <source>The Kelvra VPN server returned status %1.</source>
        <translation>Der Kelvra-VPN-Server hat den Status %1 gemeldet.</translation>
    </message>
    <message>
        <source>The Kelvra VPN server address is invalid.</source>
        <translation>Die Adresse des Kelvra-VPN-Servers ist ungültig.</translation>
    </message>
    <message>
        <source>The Kelvra VPN server returned an unreadable response.</source>
        <translation>Der Kelvra-VPN-Server hat eine unlesbare Antwort gesendet.</translation>
    </message>
    <message>
        <source>The Kelvra VPN server sent only an informational reply (status %1).</source>
        <translation>Der Kelvra-VPN-Server hat nur eine vorläufige Antwort gesendet (Status %1).</translation>
    </message>
    <message>
        <source>The Kelvra VPN server address must begin with http:// or https:// and name a host.</source>
        <translation>Die Adresse des Kelvra-VPN-Servers muss mit http:// oder https:// beginnen und einen Host nennen.</translation>
    </message>
</context>
<context>
    <name>AppSection</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Locations</source>
        <translation>Standorte</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>Aktivität</translation>
    </message>
</context>
<context>
    <name>DashboardView</name>
    <message>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
</context>
<context>
    <name>DiagnosisSection</name>
    <message>
        <source>Diagnosis</source>
        <translation>Fehlerdiagnose</translation>
    </message>
    <message>
        <source>Checks NetworkManager, the strongSwan plugins, the profile, the server, the keyring and the backend, and says what to do about anything wrong.</source>
        <translation>Prüft NetworkManager, die strongSwan-Plugins, das Profil, den Server, den Schlüsselbund und das Backend und sagt, was bei einem Fehler zu tun ist.</translation>
    </message>
    <message>
        <source>Diagnose Again</source>
        <translation>Erneut diagnostizieren</translation>
    </message>
    <message>
        <source>Diagnose</source>
        <translation>Diagnostizieren</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Wird geprüft</translation>
    </message>
    <message>
        <source>Copy Report</source>
        <translation>Bericht kopieren</translation>
    </message>
    <message>
        <source>Include server details</source>
        <translation>Serverdetails einschließen</translation>
    </message>
    <message>
        <source>The report is on the clipboard.</source>
        <translation>Der Bericht ist in der Zwischenablage.</translation>
    </message>
</context>
<context>
    <name>FeedRow</name>
    <message>
        <source>Unread</source>
        <translation>Ungelesen</translation>
    </message>
</context>
<context>
    <name>FormRow</name>
    <message>
        <source>%1: %2</source>
        <extracomment>What a screen reader says for a labelled value: the label, then the value.</extracomment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>%1 — %2</source>
        <extracomment>The window title: the screen shown, then the app&apos;s name.</extracomment>
        <translation>%1 — %2</translation>
    </message>
</context>
<context>
    <name>OfflineBanner</name>
    <message>
        <source>Offline — showing sample data. Check your network connection, then reload.</source>
        <translation>Offline – es werden Beispieldaten angezeigt. Prüfen Sie Ihre Netzwerkverbindung und laden Sie dann neu.</translation>
    </message>
</context>
<context>
    <name>RootView</name>
    <message>
        <source>Main Menu</source>
        <translation>Hauptmenü</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Screens</source>
        <translation>Ansichten</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>ScreenHeader</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>SectionView</name>
    <message>
        <source>No Connections yet</source>
        <translation>Noch keine Verbindungen</translation>
    </message>
    <message>
        <source>No Servers yet</source>
        <translation>Noch keine Server</translation>
    </message>
    <message>
        <source>No Devices yet</source>
        <translation>Noch keine Geräte</translation>
    </message>
    <message>
        <source>No Events yet</source>
        <translation>Noch keine Ereignisse</translation>
    </message>
    <message>
        <source>New connections will appear here.</source>
        <translation>Neue Verbindungen erscheinen hier.</translation>
    </message>
    <message>
        <source>New servers will appear here.</source>
        <translation>Neue Server erscheinen hier.</translation>
    </message>
    <message>
        <source>New devices will appear here.</source>
        <translation>Neue Geräte erscheinen hier.</translation>
    </message>
    <message>
        <source>New events will appear here.</source>
        <translation>Neue Ereignisse erscheinen hier.</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Installierte Version</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Neueste Version</translation>
    </message>
    <message>
        <source>Download v%1</source>
        <translation>v%1 herunterladen</translation>
    </message>
    <message>
        <source>You&apos;re up to date.</source>
        <translation>Die App ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Backend</source>
        <extracomment>Whether the backend answered, not the VPN.</extracomment>
        <translation>Backend</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>Basisadresse</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Offline (Beispieldaten)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Could not check for updates.
%1</source>
        <extracomment>The failure, then the reason on a line of its own.</extracomment>
        <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen.
%1</translation>
    </message>
    <message>
        <source>Could not check for updates. %1</source>
        <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen. %1</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Backend status</source>
        <extracomment>About the backend, not the VPN.</extracomment>
        <translation>Backend-Status</translation>
    </message>
</context>
<context>
    <name>TunnelControls</name>
    <message>
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>Bitte warten</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Traffic is blocked until the VPN is back.</source>
        <translation>Der Datenverkehr ist gesperrt, bis das VPN wieder verbunden ist.</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Update available — v%1</source>
        <translation>Aktualisierung verfügbar – v%1</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
</context>
<context>
    <name>UpdateService</name>
    <message>
        <source>The update feed&apos;s address is not valid.</source>
        <translation>Die Adresse des Aktualisierungs-Feeds ist ungültig.</translation>
    </message>
    <message>
        <source>The update feed is not on a web server.</source>
        <translation>Der Aktualisierungs-Feed liegt nicht auf einem Webserver.</translation>
    </message>
    <message>
        <source>The update feed answered with status %1.</source>
        <translation>Der Aktualisierungs-Feed antwortete mit Status %1.</translation>
    </message>
    <message>
        <source>The update feed cannot be read: %1</source>
        <translation>Der Aktualisierungs-Feed kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>VPNConnectView</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server (IKEv2)</source>
        <translation>Server (IKEv2)</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>Remote ID (optional)</source>
        <translation>Entfernte ID (optional)</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>Profil speichern</translation>
    </message>
    <message>
        <source>Last error</source>
        <translation>Letzter Fehler</translation>
    </message>
    <message>
        <source>Last error: %1</source>
        <translation>Letzter Fehler: %1</translation>
    </message>
    <message>
        <source>Requires NetworkManager with the strongSwan plugin and a reachable IKEv2 server. The password is stored in the keyring, not in app preferences.</source>
        <translation>Erfordert NetworkManager mit dem strongSwan-Plugin und einen erreichbaren IKEv2-Server. Das Passwort liegt im Schlüsselbund, nicht in den Einstellungen der App.</translation>
    </message>
    <message>
        <source>The keyring is waiting for you to unlock it or allow access.</source>
        <translation>Der Schlüsselbund wartet darauf, dass Sie ihn entsperren oder den Zugriff erlauben.</translation>
    </message>
    <message>
        <source>Diagnose</source>
        <translation>Diagnostizieren</translation>
    </message>
    <message>
        <source>Stored in the keyring</source>
        <translation>Im Schlüsselbund gespeichert</translation>
    </message>
    <message>
        <source>Disconnect when the computer sleeps</source>
        <translation>Trennen, wenn der Computer in den Ruhezustand geht</translation>
    </message>
    <message>
        <source>Block traffic outside the VPN</source>
        <translation>Datenverkehr außerhalb des VPN sperren</translation>
    </message>
    <message>
        <source>Allow the local network</source>
        <translation>Lokales Netzwerk erlauben</translation>
    </message>
    <message>
        <source>A traffic block from an earlier run is still in place. Lift it here, turn off “Block traffic outside the VPN” or use “Lift the traffic block” in the tray menu.</source>
        <translation>Eine Sperre des Datenverkehrs aus einem früheren Lauf besteht noch. Heben Sie sie hier auf, schalten Sie „Datenverkehr außerhalb des VPN sperren“ aus oder wählen Sie „Sperre des Datenverkehrs aufheben“ im Menü des Symbols in der Kontrollleiste.</translation>
    </message>
    <message>
        <source>Lift the traffic block</source>
        <translation>Sperre des Datenverkehrs aufheben</translation>
    </message>
</context>
<context>
    <name>kelvra::AutostartEntry</name>
    <message>
        <source>The folder %1 could not be made.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 could not be removed: %2</source>
        <translation>%1 konnte nicht entfernt werden: %2</translation>
    </message>
</context>
<context>
    <name>kelvra::CommandLine</name>
    <message>
        <source>Kelvra VPN keeps one IKEv2 VPN profile, connects and disconnects it through NetworkManager and shows your account&apos;s dashboard.</source>
        <translation>Kelvra VPN verwaltet ein IKEv2-VPN-Profil, verbindet und trennt es über NetworkManager und zeigt die Übersicht Ihres Kontos.</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Start in the tray without opening a window (used at login).</source>
        <translation>Im Infobereich starten, ohne ein Fenster zu öffnen (beim Anmelden verwendet).</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>Unerwartetes Argument: %1</translation>
    </message>
    <message>
        <source>%1: %2
Try “kelvra-vpn --help”.
</source>
        <extracomment>The program&apos;s name, what is wrong with the command line, and where to look.</extracomment>
        <translation>%1: %2
Siehe „kelvra-vpn --help“.
</translation>
    </message>
</context>
<context>
    <name>kelvra::DesktopNotifications</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>kelvra::DesktopSession</name>
    <message>
        <source>kelvra-vpn: Kelvra VPN is already running but did not answer.
</source>
        <translation>kelvra-vpn: Kelvra VPN läuft bereits, hat aber nicht geantwortet.
</translation>
    </message>
    <message>
        <source>Kelvra VPN</source>
        <translation>Kelvra VPN</translation>
    </message>
</context>
<context>
    <name>kelvra::Diagnosis</name>
    <message>
        <source>Every check passed.</source>
        <translation>Alle Prüfungen waren erfolgreich.</translation>
    </message>
    <message numerus="yes">
        <source>%n check(s) found something to look at.</source>
        <translation>
            <numerusform>%n Prüfung hat etwas gefunden, das Sie ansehen sollten.</numerusform>
            <numerusform>%n Prüfungen haben etwas gefunden, das Sie ansehen sollten.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n check(s) failed.</source>
        <translation>
            <numerusform>%n Prüfung ist fehlgeschlagen.</numerusform>
            <numerusform>%n Prüfungen sind fehlgeschlagen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: %2 %3</source>
        <translation>%1: %2 %3</translation>
    </message>
</context>
<context>
    <name>kelvra::Doctor</name>
    <message>
        <source>The tunnel &quot;%1&quot; is up.</source>
        <translation>Der Tunnel „%1“ ist aufgebaut.</translation>
    </message>
    <message>
        <source>The tunnel &quot;%1&quot; is up, with routes to %2.</source>
        <translation>Der Tunnel „%1“ ist aufgebaut, mit Routen zu %2.</translation>
    </message>
    <message>
        <source>The tunnel &quot;%1&quot; is connecting.</source>
        <translation>Der Tunnel „%1“ wird gerade verbunden.</translation>
    </message>
    <message>
        <source>Wait for the connect to end, then run the check again.</source>
        <translation>Warten Sie, bis der Verbindungsaufbau abgeschlossen ist, und führen Sie die Prüfung dann erneut aus.</translation>
    </message>
    <message>
        <source>The tunnel &quot;%1&quot; is being closed.</source>
        <translation>Der Tunnel „%1“ wird gerade geschlossen.</translation>
    </message>
    <message>
        <source>Wait up to %1 s before connecting again.</source>
        <translation>Warten Sie bis zu %1 s, bevor Sie erneut verbinden.</translation>
    </message>
    <message>
        <source>The previous tunnel is still being closed: no tunnel is up, but the strongSwan plugin still runs and holds routes to %1 (table %2).</source>
        <translation>Der vorige Tunnel wird noch geschlossen: Es ist kein Tunnel aufgebaut, aber das strongSwan-Plugin läuft noch und hält Routen zu %1 (Tabelle %2).</translation>
    </message>
    <message>
        <source>Wait: the plugin may need up to %1 s from the disconnect before a connect works again.</source>
        <translation>Warten Sie: Das Plugin braucht nach dem Trennen womöglich bis zu %1 s, bevor ein Verbindungsaufbau wieder gelingt.</translation>
    </message>
    <message>
        <source>No tunnel is up, but table %1 still holds routes to %2.</source>
        <translation>Es ist kein Tunnel aufgebaut, aber Tabelle %1 enthält noch Routen zu %2.</translation>
    </message>
    <message>
        <source>Restart NetworkManager if a connect fails.</source>
        <translation>Starten Sie NetworkManager neu, wenn ein Verbindungsaufbau fehlschlägt.</translation>
    </message>
    <message>
        <source>The kernel&apos;s routes could not be read.</source>
        <translation>Die Routen des Kernels konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>No tunnel is up; the strongSwan plugin runs and holds no routes.</source>
        <translation>Es ist kein Tunnel aufgebaut; das strongSwan-Plugin läuft und hält keine Routen.</translation>
    </message>
    <message>
        <source>No tunnel is up, and none is being closed.</source>
        <translation>Es ist kein Tunnel aufgebaut, und keiner wird gerade geschlossen.</translation>
    </message>
    <message>
        <source>NetworkManager did not answer on the system bus within %1 s.</source>
        <translation>NetworkManager hat auf dem Systembus nicht innerhalb von %1 s geantwortet.</translation>
    </message>
    <message>
        <source>Restart NetworkManager: sudo systemctl restart NetworkManager.</source>
        <translation>Starten Sie NetworkManager neu: sudo systemctl restart NetworkManager.</translation>
    </message>
    <message>
        <source>The system bus cannot be reached: %1</source>
        <translation>Der Systembus ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>Start the system&apos;s D-Bus service, or restart the computer.</source>
        <translation>Starten Sie den D-Bus-Dienst des Systems oder starten Sie den Computer neu.</translation>
    </message>
    <message>
        <source>NetworkManager is not running on the system bus.</source>
        <translation>NetworkManager läuft nicht auf dem Systembus.</translation>
    </message>
    <message>
        <source>Start NetworkManager: sudo systemctl start NetworkManager.</source>
        <translation>Starten Sie NetworkManager: sudo systemctl start NetworkManager.</translation>
    </message>
    <message>
        <source>NetworkManager %1 answers on the system bus.</source>
        <translation>NetworkManager %1 antwortet auf dem Systembus.</translation>
    </message>
    <message>
        <source>No profile is saved: it has no server and no user name.</source>
        <translation>Es ist kein Profil gespeichert: Es hat weder Server noch Benutzernamen.</translation>
    </message>
    <message>
        <source>The profile has no server.</source>
        <translation>Das Profil hat keinen Server.</translation>
    </message>
    <message>
        <source>The profile has no user name.</source>
        <translation>Das Profil hat keinen Benutzernamen.</translation>
    </message>
    <message>
        <source>Enter the server and the user name on the Connection screen, then save the profile.</source>
        <translation>Geben Sie auf der Seite „Verbindung“ den Server und den Benutzernamen ein und speichern Sie dann das Profil.</translation>
    </message>
    <message>
        <source>The profile names the server %1 and the user %2.</source>
        <translation>Das Profil nennt den Server %1 und den Benutzer %2.</translation>
    </message>
    <message>
        <source>The server is the address %1.</source>
        <translation>Der Server ist die Adresse %1.</translation>
    </message>
    <message>
        <source>The name %1 did not resolve within %2 s.</source>
        <translation>Der Name %1 wurde nicht innerhalb von %2 s aufgelöst.</translation>
    </message>
    <message>
        <source>The name %1 does not resolve: %2</source>
        <translation>Der Name %1 lässt sich nicht auflösen: %2</translation>
    </message>
    <message>
        <source>The name %1 resolves to %2.</source>
        <translation>Der Name %1 wird zu %2 aufgelöst.</translation>
    </message>
    <message>
        <source>Check the server&apos;s name in the profile, and that this network&apos;s name service works.</source>
        <translation>Prüfen Sie den Namen des Servers im Profil und ob die Namensauflösung dieses Netzwerks funktioniert.</translation>
    </message>
    <message>
        <source>The server&apos;s name does not resolve.</source>
        <translation>Der Name des Servers lässt sich nicht auflösen.</translation>
    </message>
    <message>
        <source>The IKE server at %1 answers on UDP port %2.</source>
        <translation>Der IKE-Server unter %1 antwortet auf UDP-Port %2.</translation>
    </message>
    <message>
        <source>The IKE server at %1 answers on UDP port %2 (with %3).</source>
        <translation>Der IKE-Server unter %1 antwortet auf UDP-Port %2 (mit %3).</translation>
    </message>
    <message>
        <source>Nothing listens on UDP port %2 at %1: the IKE server is not running.</source>
        <translation>Auf UDP-Port %2 unter %1 lauscht nichts: Der IKE-Server läuft nicht.</translation>
    </message>
    <message>
        <source>Ask the server&apos;s operator to start its IKE service, or check the server in the profile.</source>
        <translation>Bitten Sie den Betreiber des Servers, dessen IKE-Dienst zu starten, oder prüfen Sie den Server im Profil.</translation>
    </message>
    <message numerus="yes">
        <source>No answer from %1 on UDP port %2 after %n tries: the server is down or this network blocks IKE.</source>
        <translation>
            <numerusform>Keine Antwort von %1 auf UDP-Port %2 nach %n Versuch: Der Server ist nicht erreichbar oder dieses Netzwerk sperrt IKE.</numerusform>
            <numerusform>Keine Antwort von %1 auf UDP-Port %2 nach %n Versuchen: Der Server ist nicht erreichbar oder dieses Netzwerk sperrt IKE.</numerusform>
        </translation>
    </message>
    <message>
        <source>Try again later, or from another network (a phone&apos;s hotspot, say) to tell the server from the network.</source>
        <translation>Versuchen Sie es später erneut oder aus einem anderen Netzwerk (etwa dem Hotspot eines Telefons), um den Server vom Netzwerk zu unterscheiden.</translation>
    </message>
    <message>
        <source>Nothing could be sent to %1 on UDP port %2: %3</source>
        <translation>An %1 auf UDP-Port %2 konnte nichts gesendet werden: %3</translation>
    </message>
    <message>
        <source>Check that this computer is connected to a network.</source>
        <translation>Prüfen Sie, ob dieser Computer mit einem Netzwerk verbunden ist.</translation>
    </message>
    <message>
        <source>A connect from behind a NAT router may fail; ask the server&apos;s operator whether it serves UDP port 4500.</source>
        <translation>Ein Verbindungsaufbau hinter einem NAT-Router kann fehlschlagen; fragen Sie den Betreiber des Servers, ob er UDP-Port 4500 bedient.</translation>
    </message>
    <message>
        <source>This build does not check for updates: the package manager brings them.</source>
        <translation>Diese Version der App sucht nicht nach Aktualisierungen: Sie kommen über die Paketverwaltung.</translation>
    </message>
    <message>
        <source>Check the backend&apos;s address in Settings, or try again later; the VPN works without it.</source>
        <translation>Prüfen Sie die Adresse des Backends in den Einstellungen oder versuchen Sie es später erneut; das VPN funktioniert auch ohne das Backend.</translation>
    </message>
    <message>
        <source>Updates cannot be checked until the feed can be reached; the VPN works without it.</source>
        <translation>Nach Aktualisierungen kann erst gesucht werden, wenn der Feed erreichbar ist; das VPN funktioniert auch ohne ihn.</translation>
    </message>
    <message>
        <source>The backend&apos;s address is not a web address.</source>
        <translation>Die Adresse des Backends ist keine Webadresse.</translation>
    </message>
    <message>
        <source>The update feed&apos;s address is not a web address.</source>
        <translation>Die Adresse des Aktualisierungs-Feeds ist keine Webadresse.</translation>
    </message>
    <message>
        <source>The backend at %1 cannot be reached: %2</source>
        <translation>Das Backend unter %1 ist nicht erreichbar: %2</translation>
    </message>
    <message>
        <source>The update feed at %1 cannot be reached: %2</source>
        <translation>Der Aktualisierungs-Feed unter %1 ist nicht erreichbar: %2</translation>
    </message>
    <message>
        <source>The backend at %1 answers with HTTP status %2.</source>
        <translation>Das Backend unter %1 antwortet mit HTTP-Status %2.</translation>
    </message>
    <message>
        <source>The update feed at %1 answers with HTTP status %2.</source>
        <translation>Der Aktualisierungs-Feed unter %1 antwortet mit HTTP-Status %2.</translation>
    </message>
    <message numerus="yes">
        <source>The report holds the newest %n lines of the app&apos;s log.</source>
        <translation>
            <numerusform>Der Bericht enthält %n Zeile: die neueste des App-Protokolls.</numerusform>
            <numerusform>Der Bericht enthält die %n neuesten Zeilen des App-Protokolls.</numerusform>
        </translation>
    </message>
    <message>
        <source>No tunnel failure is recorded.</source>
        <translation>Es ist kein Fehler eines Tunnels vermerkt.</translation>
    </message>
    <message>
        <source>The last connect failed at %1 with NetworkManager&apos;s reason %2: %3</source>
        <translation>Der letzte Verbindungsaufbau ist am %1 mit dem NetworkManager-Fehlercode %2 fehlgeschlagen: %3</translation>
    </message>
    <message>
        <source>The checks above tell what stands in the way now.</source>
        <translation>Die Prüfungen oben zeigen, was jetzt im Weg steht.</translation>
    </message>
    <message>
        <source>The keyring did not answer in time.</source>
        <translation>Der Schlüsselbund hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Restart the keyring app, or log out and in again.</source>
        <translation>Starten Sie die Schlüsselbund-App neu oder melden Sie sich ab und wieder an.</translation>
    </message>
    <message>
        <source>No keyring runs on the session bus (no provider of the Secret Service).</source>
        <translation>Auf dem Sitzungsbus läuft kein Schlüsselbund (kein Anbieter des Secret Service).</translation>
    </message>
    <message>
        <source>Start the desktop&apos;s keyring (gnome-keyring, KWallet or KeePassXC with its Secret Service integration).</source>
        <translation>Starten Sie den Schlüsselbund der Arbeitsumgebung (gnome-keyring, KWallet oder KeePassXC mit seiner Secret-Service-Integration).</translation>
    </message>
    <message>
        <source>The keyring cannot be reached: %1</source>
        <translation>Der Schlüsselbund ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>The keyring runs but has no default collection.</source>
        <translation>Der Schlüsselbund läuft, hat aber keine Standardsammlung.</translation>
    </message>
    <message>
        <source>Create a default keyring in the desktop&apos;s keyring app.</source>
        <translation>Legen Sie in der Schlüsselbund-App der Arbeitsumgebung einen Standardschlüsselbund an.</translation>
    </message>
    <message>
        <source>The keyring&apos;s default collection &quot;%1&quot; is locked.</source>
        <translation>Die Standardsammlung „%1“ des Schlüsselbunds ist gesperrt.</translation>
    </message>
    <message>
        <source>Unlock the keyring: the app asks for it at connect, or open the desktop&apos;s keyring app.</source>
        <translation>Entsperren Sie den Schlüsselbund: Die App fragt beim Verbinden danach, oder öffnen Sie die Schlüsselbund-App der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>The keyring&apos;s default collection &quot;%1&quot; is unlocked, but it holds no password for the profile&apos;s user.</source>
        <translation>Die Standardsammlung „%1“ des Schlüsselbunds ist entsperrt, enthält aber kein Passwort für den Benutzer des Profils.</translation>
    </message>
    <message>
        <source>Type the password on the Connection screen and connect.</source>
        <translation>Geben Sie das Passwort auf der Seite „Verbindung“ ein und verbinden Sie.</translation>
    </message>
    <message>
        <source>The keyring&apos;s default collection &quot;%1&quot; is unlocked.</source>
        <translation>Die Standardsammlung „%1“ des Schlüsselbunds ist entsperrt.</translation>
    </message>
    <message>
        <source>The keyring&apos;s default collection &quot;%1&quot; is unlocked and holds the password of the profile&apos;s user.</source>
        <translation>Die Standardsammlung „%1“ des Schlüsselbunds ist entsperrt und enthält das Passwort des Benutzers des Profils.</translation>
    </message>
    <message>
        <source>%1 registers the strongSwan plugin, but its program %2 is missing or cannot run.</source>
        <translation>%1 meldet das strongSwan-Plugin an, aber sein Programm %2 fehlt oder lässt sich nicht ausführen.</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>Reinstall the Debian package network-manager-strongswan, which brings charon-nm.</source>
        <translation>Installieren Sie das Debian-Paket network-manager-strongswan neu, das charon-nm mitbringt.</translation>
    </message>
    <message>
        <source>The strongSwan plugin is registered in %1; its program %2 is there.</source>
        <translation>Das strongSwan-Plugin ist in %1 angemeldet; sein Programm %2 ist vorhanden.</translation>
    </message>
    <message>
        <source>No file in %1 registers the strongSwan plugin with NetworkManager.</source>
        <translation>Keine Datei in %1 meldet das strongSwan-Plugin bei NetworkManager an.</translation>
    </message>
    <message>
        <source>Install the Debian package network-manager-strongswan, then restart NetworkManager.</source>
        <translation>Installieren Sie das Debian-Paket network-manager-strongswan und starten Sie NetworkManager dann neu.</translation>
    </message>
    <message>
        <source>The strongSwan plugins for the login are there (EAP identity, MSCHAPv2, OpenSSL, X.509) in %1.</source>
        <translation>Die strongSwan-Plugins für die Anmeldung sind in %1 vorhanden (EAP-Identität, MSCHAPv2, OpenSSL, X.509).</translation>
    </message>
    <message>
        <source>strongSwan lacks plugins the login needs: %1 (not in %2).</source>
        <translation>strongSwan fehlen Plugins, die die Anmeldung braucht: %1 (nicht in %2).</translation>
    </message>
    <message>
        <source>Install the Debian package %1.</source>
        <translation>Installieren Sie das Debian-Paket %1.</translation>
    </message>
    <message>
        <source>Kelvra VPN connection check</source>
        <translation>Verbindungsprüfung von Kelvra VPN</translation>
    </message>
    <message>
        <source>The app&apos;s log, newest last:</source>
        <translation>Das Protokoll der App, die neuesten Zeilen zuletzt:</translation>
    </message>
</context>
<context>
    <name>kelvra::HttpSession</name>
    <message>
        <source>The network session is closed.</source>
        <translation>Die Netzwerksitzung ist geschlossen.</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>Die Anfrage wurde nicht rechtzeitig beantwortet.</translation>
    </message>
    <message>
        <source>The response is larger than %1.</source>
        <translation>Die Antwort ist größer als %1.</translation>
    </message>
    <message>
        <source>The redirect to %1 was refused.</source>
        <translation>Die Weiterleitung nach %1 wurde abgelehnt.</translation>
    </message>
    <message>
        <source>The response could not be decompressed.</source>
        <translation>Die Antwort konnte nicht entpackt werden.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>The server sent a malformed reply.</source>
        <translation>Der Server hat eine fehlerhafte Antwort gesendet.</translation>
    </message>
    <message numerus="yes">
        <source>The server redirected the request more than %n times.</source>
        <translation>
            <numerusform>Der Server hat die Anfrage mehr als %n-mal weitergeleitet.</numerusform>
            <numerusform>Der Server hat die Anfrage mehr als %n-mal weitergeleitet.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kelvra::JsonReader</name>
    <message>
        <source>an object</source>
        <translation>ein Objekt</translation>
    </message>
    <message>
        <source>an object or null</source>
        <translation>ein Objekt oder null</translation>
    </message>
    <message>
        <source>a string</source>
        <translation>eine Zeichenkette</translation>
    </message>
    <message>
        <source>a string or null</source>
        <translation>eine Zeichenkette oder null</translation>
    </message>
    <message>
        <source>true or false</source>
        <translation>true oder false</translation>
    </message>
    <message>
        <source>true, false or null</source>
        <translation>true, false oder null</translation>
    </message>
    <message>
        <source>an array</source>
        <translation>ein Array</translation>
    </message>
    <message>
        <source>an array or null</source>
        <translation>ein Array oder null</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>eine Zahl</translation>
    </message>
    <message>
        <source>true</source>
        <translation>true</translation>
    </message>
    <message>
        <source>false</source>
        <translation>false</translation>
    </message>
    <message>
        <source>null</source>
        <translation>null</translation>
    </message>
    <message>
        <source>a value</source>
        <translation>ein Wert</translation>
    </message>
    <message>
        <source>The document must be %1 at the top level, but it is %2.</source>
        <translation>Das Dokument muss auf oberster Ebene %1 sein, ist aber %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be %2, but it is %3.</source>
        <translation>„%1“ muss %2 sein, ist aber %3.</translation>
    </message>
    <message>
        <source>The required key &quot;%1&quot; is missing.</source>
        <translation>Der erforderliche Schlüssel „%1“ fehlt.</translation>
    </message>
    <message>
        <source>The document is empty.</source>
        <translation>Das Dokument ist leer.</translation>
    </message>
    <message>
        <source>The document is not valid UTF-8.</source>
        <translation>Das Dokument ist kein gültiges UTF-8.</translation>
    </message>
    <message>
        <source>The document nests arrays and objects too deeply.</source>
        <translation>Das Dokument verschachtelt Arrays und Objekte zu tief.</translation>
    </message>
    <message>
        <source>The document is too large.</source>
        <translation>Das Dokument ist zu groß.</translation>
    </message>
    <message>
        <source>The document has more content after its top-level value, at byte %1.</source>
        <translation>Das Dokument hat nach seinem obersten Wert weiteren Inhalt, ab Byte %1.</translation>
    </message>
    <message>
        <source>The document is not valid JSON: %1.</source>
        <translation>Das Dokument ist kein gültiges JSON: %1.</translation>
    </message>
</context>
<context>
    <name>kelvra::LinkOpener</name>
    <message>
        <source>The page could not be opened here. Open %1 in a web browser.</source>
        <translation>Die Seite konnte hier nicht geöffnet werden. Öffnen Sie %1 in einem Webbrowser.</translation>
    </message>
</context>
<context>
    <name>kelvra::NMSecretAgent</name>
    <message>
        <source>The VPN password service has stopped.</source>
        <translation>Der VPN-Passwortdienst wurde beendet.</translation>
    </message>
    <message>
        <source>The application could not offer the VPN password to NetworkManager: %1</source>
        <translation>Die Anwendung konnte NetworkManager das VPN-Passwort nicht anbieten: %1</translation>
    </message>
</context>
<context>
    <name>kelvra::NMTrafficBlock</name>
    <message>
        <source>NetworkManager refused the traffic block: %1</source>
        <translation>NetworkManager hat die Sperre des Datenverkehrs abgelehnt: %1</translation>
    </message>
    <message>
        <source>NetworkManager did not bring the traffic block up (state %1, reason %2).</source>
        <translation>NetworkManager hat die Sperre des Datenverkehrs nicht eingerichtet (Zustand %1, Grund %2).</translation>
    </message>
</context>
<context>
    <name>kelvra::NMTunnelService</name>
    <message>
        <source>The request to NetworkManager was cancelled.</source>
        <translation>Die Anfrage an NetworkManager wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The system bus cannot be reached.</source>
        <translation>Der Systembus ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>NetworkManager could not be reached.</source>
        <translation>NetworkManager ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>NetworkManager is not running.</source>
        <translation>NetworkManager läuft nicht.</translation>
    </message>
    <message>
        <source>NetworkManager is starting. Try again in a moment.</source>
        <translation>NetworkManager startet gerade. Versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The VPN connection could not be recorded in the settings: %1</source>
        <translation>Die VPN-Verbindung konnte nicht in den Einstellungen vermerkt werden: %1</translation>
    </message>
    <message>
        <source>The VPN configuration is not saved in NetworkManager.</source>
        <translation>Die VPN-Konfiguration ist nicht in NetworkManager gespeichert.</translation>
    </message>
    <message>
        <source>NetworkManager refused a value of the VPN profile: %1</source>
        <translation>NetworkManager hat einen Wert des VPN-Profils abgelehnt: %1</translation>
    </message>
</context>
<context>
    <name>kelvra::PasswordStore</name>
    <message>
        <source>Kelvra VPN password for %1</source>
        <translation>Kelvra-VPN-Passwort für %1</translation>
    </message>
</context>
<context>
    <name>kelvra::SecretStore</name>
    <message>
        <source>The desktop keyring is locked. Unlock it and try again.</source>
        <translation>Der Schlüsselbund ist gesperrt. Entsperren Sie ihn und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The desktop keyring did not answer in time.</source>
        <translation>Der Schlüsselbund hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The keyring request was cancelled.</source>
        <translation>Die Anfrage an den Schlüsselbund wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The desktop keyring was not unlocked: its request was dismissed.</source>
        <translation>Der Schlüsselbund wurde nicht entsperrt: Seine Abfrage wurde geschlossen.</translation>
    </message>
    <message>
        <source>The desktop keyring reported a problem: %1</source>
        <translation>Der Schlüsselbund hat ein Problem gemeldet: %1</translation>
    </message>
    <message>
        <source>The desktop keyring did not hand over the password.</source>
        <translation>Der Schlüsselbund hat das Passwort nicht herausgegeben.</translation>
    </message>
    <message>
        <source>The desktop keyring went away while it asked.</source>
        <translation>Der Schlüsselbund des Desktops wurde beendet, während er nachfragte.</translation>
    </message>
</context>
<context>
    <name>kelvra::SessionNotices</name>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>VPN disconnected</source>
        <translation>VPN getrennt</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Kelvra VPN %1 is available.</source>
        <translation>Kelvra VPN %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Kelvra VPN is still running</source>
        <translation>Kelvra VPN läuft weiter</translation>
    </message>
    <message>
        <source>It stays in the tray to keep the VPN working. Choose Quit in its menu to end it.</source>
        <translation>Die App bleibt im Infobereich, damit das VPN weiter funktioniert. Wählen Sie „Beenden“ in ihrem Menü, um sie zu beenden.</translation>
    </message>
    <message>
        <source>The VPN stays connected</source>
        <translation>Das VPN bleibt verbunden</translation>
    </message>
    <message>
        <source>Kelvra VPN has quit; the tunnel to %1 stays up. Open Kelvra VPN to disconnect.</source>
        <translation>Kelvra VPN wurde beendet; der Tunnel zu %1 bleibt bestehen. Öffnen Sie Kelvra VPN, um ihn zu trennen.</translation>
    </message>
</context>
<context>
    <name>kelvra::SettingsForm</name>
    <message>
        <source>The base URL could not be saved: %1.</source>
        <translation>Die Basisadresse konnte nicht gespeichert werden: %1.</translation>
    </message>
    <message>
        <source>Keeps the VPN client ready in the tray</source>
        <translation>Hält den VPN-Client im Infobereich bereit</translation>
    </message>
</context>
<context>
    <name>kelvra::SettingsStore</name>
    <message>
        <source>the settings file %1 cannot be written (%2)</source>
        <translation>Die Einstellungsdatei %1 kann nicht geschrieben werden (%2)</translation>
    </message>
    <message>
        <source>its folder %1 cannot be made</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
</context>
<context>
    <name>kelvra::SystemSleep</name>
    <message>
        <source>The VPN tunnel is closed before the computer sleeps.</source>
        <translation>Der VPN-Tunnel wird getrennt, bevor der Computer in den Ruhezustand geht.</translation>
    </message>
</context>
<context>
    <name>kelvra::TrayIcon</name>
    <message>
        <source>Kelvra VPN</source>
        <translation>Kelvra VPN</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Open Kelvra VPN</source>
        <translation>Kelvra VPN öffnen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Traffic is blocked until the VPN is back.</source>
        <translation>Der Datenverkehr ist gesperrt, bis das VPN wieder verbunden ist.</translation>
    </message>
    <message>
        <source>Lift the traffic block</source>
        <translation>Sperre des Datenverkehrs aufheben</translation>
    </message>
</context>
<context>
    <name>kelvra::TunnelMessages</name>
    <message>
        <source>The VPN server refused the login. Check the user name and the password.</source>
        <translation>Der VPN-Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzername und Passwort.</translation>
    </message>
    <message>
        <source>The VPN server could not be reached, or it could not be verified.</source>
        <translation>Der VPN-Server war nicht erreichbar oder ließ sich nicht überprüfen.</translation>
    </message>
    <message>
        <source>The VPN server sent network settings that cannot be used.</source>
        <translation>Der VPN-Server hat unbrauchbare Netzwerkeinstellungen gesendet.</translation>
    </message>
    <message>
        <source>No password was available for the VPN. Enter the password and connect again.</source>
        <translation>Für das VPN war kein Passwort verfügbar. Geben Sie das Passwort ein und verbinden Sie erneut.</translation>
    </message>
    <message>
        <source>The VPN server did not answer in time.</source>
        <translation>Der VPN-Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>NetworkManager&apos;s strongSwan VPN plugin is busy. Try again in a moment.</source>
        <translation>Das strongSwan-VPN-Plugin von NetworkManager ist beschäftigt. Versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The network connection under the VPN went down.</source>
        <translation>Die Netzwerkverbindung unter dem VPN ist abgebrochen.</translation>
    </message>
    <message>
        <source>The VPN profile was removed from NetworkManager.</source>
        <translation>Das VPN-Profil wurde aus NetworkManager entfernt.</translation>
    </message>
    <message>
        <source>The VPN connection failed (NetworkManager gave reason %1).</source>
        <translation>Die VPN-Verbindung ist fehlgeschlagen (NetworkManager meldet den Fehlercode %1).</translation>
    </message>
    <message>
        <source>The previous VPN tunnel is still being closed. Try again in a few minutes.</source>
        <translation>Der vorige VPN-Tunnel wird noch geschlossen. Versuchen Sie es in einigen Minuten erneut.</translation>
    </message>
    <message>
        <source>The keyring could not give the VPN password: %1</source>
        <translation>Der Schlüsselbund konnte das VPN-Passwort nicht liefern: %1</translation>
    </message>
    <message>
        <source>The VPN server stopped answering.</source>
        <translation>Der VPN-Server antwortet nicht mehr.</translation>
    </message>
</context>
<context>
    <name>kelvra::VPNConfig</name>
    <message>
        <source>The server address must not contain control characters or line breaks.</source>
        <translation>Die Serveradresse darf keine Steuerzeichen oder Zeilenumbrüche enthalten.</translation>
    </message>
    <message>
        <source>The server address must not contain spaces.</source>
        <translation>Die Serveradresse darf keine Leerzeichen enthalten.</translation>
    </message>
    <message>
        <source>Enter only the server&apos;s host name or IP address, without http:// or a path.</source>
        <translation>Geben Sie nur den Hostnamen oder die IP-Adresse des Servers ein, ohne http:// und ohne Pfad.</translation>
    </message>
    <message>
        <source>The server address is not a valid host name or IP address.</source>
        <translation>Die Serveradresse ist kein gültiger Hostname und keine gültige IP-Adresse.</translation>
    </message>
    <message>
        <source>The remote ID must not contain control characters or line breaks.</source>
        <translation>Die entfernte ID darf keine Steuerzeichen oder Zeilenumbrüche enthalten.</translation>
    </message>
    <message>
        <source>The remote ID must not begin or end with a space.</source>
        <translation>Die entfernte ID darf nicht mit einem Leerzeichen beginnen oder enden.</translation>
    </message>
    <message>
        <source>The remote ID is too long: at most %1 characters.</source>
        <translation>Die entfernte ID ist zu lang: höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>The user name must not contain control characters or line breaks.</source>
        <translation>Der Benutzername darf keine Steuerzeichen oder Zeilenumbrüche enthalten.</translation>
    </message>
    <message>
        <source>The user name must not begin or end with a space.</source>
        <translation>Der Benutzername darf nicht mit einem Leerzeichen beginnen oder enden.</translation>
    </message>
    <message>
        <source>The user name is too long: at most %1 characters.</source>
        <translation>Der Benutzername ist zu lang: höchstens %1 Zeichen.</translation>
    </message>
</context>
<context>
    <name>kelvra::VPNController</name>
    <message>
        <source>Not configured</source>
        <translation>Nicht eingerichtet</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Wird verbunden…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Wird neu verbunden…</translation>
    </message>
    <message>
        <source>Disconnecting…</source>
        <translation>Wird getrennt…</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>The password could not be stored in the keyring: %1</source>
        <translation>Das Passwort konnte nicht im Schlüsselbund gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The profile could not be saved: %1</source>
        <translation>Das Profil konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The tunnel that was up still carries traffic, but Kelvra VPN cannot stop or watch it until NetworkManager runs again.</source>
        <translation>Der Tunnel, der aufgebaut war, überträgt weiterhin Daten, aber Kelvra VPN kann ihn erst wieder trennen oder überwachen, wenn NetworkManager wieder läuft.</translation>
    </message>
    <message>
        <source>Kelvra VPN cannot start, stop or watch the tunnel until NetworkManager runs again.</source>
        <translation>Kelvra VPN kann den Tunnel erst wieder aufbauen, trennen oder überwachen, wenn NetworkManager wieder läuft.</translation>
    </message>
    <message>
        <source>NetworkManager is not running.</source>
        <translation>NetworkManager läuft nicht.</translation>
    </message>
    <message>
        <source>The setting could not be saved: %1</source>
        <translation>Die Einstellung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Traffic outside the VPN could not be blocked: %1</source>
        <translation>Der Datenverkehr außerhalb des VPN konnte nicht gesperrt werden: %1</translation>
    </message>
    <message>
        <source>The traffic block could not be lifted: %1</source>
        <translation>Die Sperre des Datenverkehrs konnte nicht aufgehoben werden: %1</translation>
    </message>
</context>
</TS>
