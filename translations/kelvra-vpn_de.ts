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
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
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
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>Bitte warten</translation>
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
        <source>the settings file %1 is not a valid settings file</source>
        <translation>Die Einstellungsdatei %1 ist keine gültige Einstellungsdatei</translation>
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
        <source>VPN password for %1</source>
        <translation>VPN-Passwort für %1</translation>
    </message>
    <message>
        <source>The password could not be stored for the desktop&apos;s network menu: %1</source>
        <translation>Das Passwort konnte nicht für das Netzwerkmenü der Arbeitsumgebung gespeichert werden: %1</translation>
    </message>
</context>
</TS>
