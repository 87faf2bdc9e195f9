#!/usr/bin/env python3
"""Finds user texts that no translator can reach, in the app's QML and C++ sources.

  check_user_texts.py SOURCE_DIR

QML: a string literal given to a property that shows text (text, title, label, value,
placeholderText, Accessible.name, ToolTip.text, ...) outside qsTr(); a literal of two or
more words anywhere outside qsTr(); a qsTr() glued to another text with "+".
C++: a literal of two or more words outside tr(), translate() and the QT_TR*_NOOP markers,
except in log calls, QML registration reasons and the exceptions below; a tr() or translate()
glued to another text with "+".
Exits 1 and names file, line and text for each one found.
"""

import os
import re
import sys

# Calls whose string arguments are for the user's language.
TRANSLATING = {"qsTr", "qsTranslate", "qsTrId", "tr", "translate", "QT_TR_NOOP",
               "QT_TRANSLATE_NOOP", "QT_TR_N_NOOP", "QT_TRANSLATE_N_NOOP", "qtTrId"}
# Calls whose string arguments nobody reads on screen: logs and developers' messages (the
# start-up diagnostics on standard error included).
NOT_SHOWN = {"qDebug", "qInfo", "qWarning", "qCritical", "qFatal", "qCDebug", "qCInfo",
             "qCWarning", "qCCritical", "Q_ASSERT_X", "QML_UNCREATABLE", "static_assert",
             "Q_CLASSINFO", "fprintf", "console.log", "console.warn", "console.error", "console.debug"}
# Texts that are not for translation, and why.
EXCEPTIONS = {
    # A file: every literal in it. The sample snapshot is data, shown verbatim like the
    # backend's.
    ("account/demo_data.cpp", None),
    # A call in a file: the secret agent's answers go to NetworkManager, which logs them.
    ("vpn/networkmanager/nm_secret_agent.cpp", "fail"),
    # D-Bus error replies to the tray host and the desktop: read by programs, not people.
    ("desktop/dbus_menu.cpp", "refuse"),
    ("desktop/application_service.cpp", "sendErrorReply"),
    # The reasons the agent refuses a request, and the names of states and reasons, for the
    # application's log only.
    ("vpn/networkmanager/nm_saved_connection.cpp", None),
    ("vpn/networkmanager/nm_vpn_state.cpp", None),
    # The doctor's names of the keyring steps, for its log only.
    ("doctor/keyring_check.cpp", "failure"),
    # Why the kept keyring session is closed, for the log only.
    ("vpn/keyring/secret_store.cpp", "drop"),
    # The agent's refusal of a caller that is not NetworkManager goes to that program, and the
    # owner it names to the log.
    ("vpn/networkmanager/nm_secret_agent.cpp", "g_dbus_message_new_method_error_literal"),
    ("vpn/networkmanager/nm_secret_agent.cpp", "string"),
    # Why the agent lets go of a keyring read made ahead, for the log only.
    ("vpn/networkmanager/nm_secret_agent.cpp", "dropEarly"),
    # The traffic block's connection name is what the README's and the user's nmcli commands
    # name, the same in every language; its routing rules are NetworkManager's syntax.
    ("vpn/networkmanager/nm_traffic_block.cpp", "g_object_set"),
    ("vpn/networkmanager/nm_traffic_block.cpp", "addRule"),
}
# Texts that read the same in every language: the product's name, and the headline of the
# placeholder snapshot shown before the first load, which is data like the sample's.
NAMES = {"Kelvra VPN", "Private, encrypted access anywhere."}

QML_TEXT_PROPERTIES = re.compile(
    r"^\s*(?:[A-Za-z_][\w.]*\.)?(text|title|label|value|placeholderText|description|"
    r"message|summary|Accessible\.name|Accessible\.description|ToolTip\.text)\s*:\s*(.*)$")
PROSE = re.compile(r"[A-Za-z]{2,}[^\s]*\s+[^\s]*[A-Za-z]")
# A literal that only ever shows an address or a version number, or a key file's group (a
# desktop entry's, a NetworkManager VPN plugin's).
NOT_WORDS = re.compile(
    r"\A(?:[a-z][a-z0-9+.-]*://\S*|[0-9][0-9.]*|\[(?:Desktop Entry|VPN Connection)\](?:\\n)?)\Z")


def tokens(text, qml):
    """Yields (kind, value, line) for identifiers, strings and punctuation, without comments."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif not qml and c == "#" and (i == 0 or text[text.rfind("\n", 0, i) + 1:i].strip() == ""):
            # A preprocessor line, with its continuations.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] != "\\":
                    break
                j = k + 1
            line += text.count("\n", i, k)
            i = k
        elif not qml and re.match(r'(?:u8|u|U|L)?R"', text[i:i + 4]):
            start = text.index('"', i)
            delimiter = text[start + 1:text.index("(", start)]
            end = text.index(")" + delimiter + '"', start)
            value = text[text.index("(", start) + 1:end]
            yield ("string", value, line)
            line += text.count("\n", i, end)
            i = end + len(delimiter) + 2
        elif c in "\"'" or (not qml and re.match(r'(?:u8|u|U|L)"', text[i:i + 3])):
            if c not in "\"'":
                i = text.index('"', i)
                c = '"'
            if qml or c == '"':
                j = i + 1
                value = []
                while j < n and text[j] != c:
                    if text[j] == "\\" and j + 1 < n:
                        value.append(text[j:j + 2])
                        j += 2
                    else:
                        value.append(text[j])
                        j += 1
                yield ("string", "".join(value), line)
                i = j + 1
            else:
                # A C++ character literal.
                j = text.index("'", i + 1 + (text[i + 1] == "\\"))
                i = j + 1
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] in "_."):
                j += 1
            yield ("name", text[i:j].rsplit("::", 1)[-1], line)
            i = j
        elif text.startswith("::", i):
            i += 2
        else:
            yield ("punct", c, line)
            i += 1


def names(call):
    """A call's name as written ("console.log") and its last part ("log")."""
    return {call, call.rsplit(".", 1)[-1]} if call else set()


def check(path, relative, qml):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    if (relative, None) in EXCEPTIONS:
        return found
    calls = []  # the names of the calls the current token is inside, innermost last
    name = None  # the name just before the current token
    previous = (None, None)  # the token before, ("translated", ")") after a translating call
    for kind, value, line in tokens(text, qml):
        inside = set().union(*calls) if calls else set()
        translated = bool(inside & TRANSLATING)
        if kind == "punct" and value == "(":
            calls.append(names(name))
        elif kind == "punct" and value == ")" and calls:
            closed = calls.pop()
            if closed & TRANSLATING and not any(c & TRANSLATING for c in calls):
                previous, name = ("translated", ")"), None
                continue
        elif kind == "punct" and value == "+":
            if previous[0] == "translated":
                found.append((line, "a translated text glued to more text with +"))
        elif kind == "name" and names(value) & TRANSLATING and previous == ("punct", "+") \
                and not translated:
            found.append((line, "a text glued to a translated text with +"))
        elif kind == "string" and not translated:
            hidden = bool(inside & NOT_SHOWN) or any(
                (relative, call) in EXCEPTIONS for call in inside)
            if not hidden and value not in NAMES and not NOT_WORDS.match(value) \
                    and PROSE.search(value):
                found.append((line, f'"{value}" is not translatable'))
        name = value if kind == "name" else None
        previous = (kind, value)

    if qml:
        # Literals given straight to a property that shows text.
        for number, source in enumerate(text.splitlines(), 1):
            match = QML_TEXT_PROPERTIES.match(source)
            if not match:
                continue
            expression = re.sub(r"//.*$", "", match.group(2))
            outside = re.sub(r"\bqsTr(?:anslate|Id)?\((?:[^()]|\([^()]*\))*\)", "", expression)
            for literal in re.findall(r'"((?:[^"\\]|\\.)*)"|\'((?:[^\'\\]|\\.)*)\'', outside):
                literal = literal[0] or literal[1]
                if literal and literal not in NAMES and not NOT_WORDS.match(literal):
                    found.append((number, f'{match.group(1)} shows "{literal}" untranslated'))
    return sorted(set(found))


def main():
    root = sys.argv[1]
    problems = 0
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            qml = name.endswith(".qml")
            if not (qml or name.endswith((".cpp", ".h"))):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            for line, problem in check(path, relative, qml):
                print(f"{relative}:{line}: {problem}")
                problems += 1
    if problems:
        print(f"FAIL: {problems} user text(s) a translator cannot reach")
        return 1
    print("every user text is translatable")
    return 0


if __name__ == "__main__":
    sys.exit(main())
