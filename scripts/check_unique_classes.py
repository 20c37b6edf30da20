#!/usr/bin/env python3
"""Fails when two files define a class of the same fully qualified name.

Two such definitions in one program break the one-definition rule without any
warning: the linker keeps one vtable and one set of inline members, and the
other class silently runs the wrong code. The check reads every header and
source below src/, tests/ and bench/ (or the folders given), follows namespaces
and nesting, and ignores what cannot collide: classes in anonymous namespaces,
classes local to a function, and template specialisations.

Usage: check_unique_classes.py [folder...]   (exit status 1 on a duplicate)
"""

import os
import re
import sys

EXTENSIONS = ('.h', '.hpp', '.cpp')
CLASS_KEYS = {'class', 'struct', 'union'}
# Words that may stand between a class key and the class name, or after it.
SPECIFIERS = {'final', 'alignas'}
# The last word before the colon of an access label (`public:`, `private Q_SLOTS:`).
ACCESS_LABEL_ENDS = {'public', 'private', 'protected', 'Q_SIGNALS', 'Q_SLOTS', 'signals', 'slots'}

TOKEN = re.compile(r'''
    (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<scope>::)
  | (?P<punct>[{}();<>,:=\[\]])
  | (?P<other>\S)
''', re.VERBOSE)


def strip_code(text):
    """Text without comments, string and character literals, and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == '#':
            # A directive, with its continuation lines.
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    i += 1
                i += 1
            continue
        if c == '\n':
            out.append(c)
            at_line_start = True
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            i = n if end < 0 else end + 2
            out.append(' ')
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            closing = ')' + raw.group(1) + '"'
            end = text.find(closing, i + raw.end())
            i = n if end < 0 else end + len(closing)
            out.append('""')
            continue
        if c in '"\'':
            if c == '\'' and i > 0 and text[i - 1].isalnum():
                out.append(' ')  # a digit separator (1'000)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            out.append('""')
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def tokens(code):
    for match in TOKEN.finditer(code):
        yield match.group(0)


def skip_template_head(head):
    """The declaration head without its leading `template <...>` clauses."""
    while head and head[0] == 'template' and len(head) > 1 and head[1] == '<':
        depth, k = 0, 1
        while k < len(head):
            if head[k] == '<':
                depth += 1
            elif head[k] == '>':
                depth -= 1
                if depth == 0:
                    break
            k += 1
        head = head[k + 1:]
    return head


def class_name(head):
    """The name a declaration head that opens a brace defines as a class, or None."""
    head = skip_template_head(head)
    while head and head[0] in ('[', ']'):  # attributes [[...]]
        head = head[1:]
    if not head or head[0] not in CLASS_KEYS:
        return None
    names = []
    for token in head[1:]:
        if token in (':', '{'):
            break
        if token == '<':
            return None  # a specialisation shares its template's name
        if token in SPECIFIERS:
            continue
        if token == '::':
            names.append('::')
            continue
        if not re.match(r'[A-Za-z_]', token):
            return None  # an expression or a parameter list, not a class head
        names.append(token)
    if not names:
        return None  # an unnamed class
    # `class EXPORT_MACRO Name` or `struct Outer::Inner`: the qualified tail.
    tail = [names[-1]]
    k = len(names) - 2
    while k >= 1 and names[k] == '::':
        tail[:0] = [names[k - 1], '::']
        k -= 2
    return ''.join(tail)


def namespace_name(head):
    """'' for an anonymous namespace, the name for a named one, None otherwise."""
    if head[:1] == ['inline']:
        head = head[1:]
    if head[:1] == ['extern'] and len(head) == 2:
        return 'extern'
    if head[:1] != ['namespace']:
        return None
    return ''.join(head[1:])


def definitions(path):
    """(qualified name, line) of every class whose definition can collide."""
    with open(path, encoding='utf-8', errors='replace') as f:
        code = strip_code(f.read())
    found = []
    # Each scope: (kind, name) with kind in namespace, anonymous, class, local.
    stack = []
    head = []
    head_start = 0
    for match in TOKEN.finditer(code):
        token = match.group(0)
        if token == '{':
            ns = namespace_name(head)
            name = None if ns is not None else class_name(head)
            inside_local = any(kind in ('anonymous', 'local') for kind, _ in stack)
            if ns == 'extern':
                stack.append(('namespace', ''))
            elif ns == '':
                stack.append(('anonymous', ''))
            elif ns is not None:
                stack.append(('namespace', ns))
            elif name is not None:
                stack.append(('class', name))
                if not inside_local:
                    qualified = '::'.join(n for kind, n in stack if n)
                    found.append((qualified, code.count('\n', 0, head_start) + 1))
            else:
                stack.append(('local', ''))
            head = []
        elif token == '}':
            if stack:
                stack.pop()
            head = []
        elif token == ';':
            head = []
        elif token == ':' and head and head[-1] in ACCESS_LABEL_ENDS:
            head = []  # access labels inside a class
        else:
            if not head:
                head_start = match.start()
            head.append(token)
    return found


def source_files(folders):
    for folder in folders:
        for directory, subdirectories, files in os.walk(folder):
            subdirectories.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.join(directory, name)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = argv[1:] or [os.path.join(root, name) for name in ('src', 'tests', 'bench')]
    where = {}
    for path in source_files(folders):
        for name, line in definitions(path):
            where.setdefault(name, []).append('%s:%d' % (os.path.relpath(path, root), line))
    duplicates = {name: places for name, places in where.items() if len(places) > 1}
    for name in sorted(duplicates):
        print('class %s is defined more than once:' % name)
        for place in duplicates[name]:
            print('  ' + place)
    return 1 if duplicates else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
