#!/usr/bin/env python3
"""Shows that check_unique_classes.py finds colliding classes and nothing else."""

import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_unique_classes  # noqa: E402


class CheckUniqueClassesTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            out = io.StringIO()
            with redirect_stdout(out):
                status = check_unique_classes.main(['check', root])
            return status, out.getvalue()

    def test_colliding_definitions_are_reported_with_both_places(self):
        cases = {
            'same global name': ('class NavigatorKey {\n};\n',
                                 '#include <QObject>\nclass Q_DECL_EXPORT NavigatorKey final : public QObject\n{\n'
                                 '    Q_OBJECT\npublic Q_SLOTS:\n    void a() {}\n};\n',
                                 'NavigatorKey'),
            'nested namespaces written two ways': ('namespace a::b {\nstruct Entry {};\n}\n',
                                                   'namespace a {\nnamespace b {\nstruct Entry { int x = 1\'000; };\n}\n}\n',
                                                   'a::b::Entry'),
            'nested class defined out of line': ('namespace rt {\nclass Outer {\n    struct Detail;\n};\n'
                                                 'struct Outer::Detail {};\n}\n',
                                                 'namespace rt {\nclass Outer {\npublic:\n    struct Detail {};\n};\n}\n',
                                                 'rt::Outer::Detail'),
            'template definitions': ('template<typename T, typename U = std::vector<int>>\nclass Box {};\n',
                                     'template<class T>\nclass Box {\n    T value{};\n};\n', 'Box'),
        }
        for label, (first, second, name) in cases.items():
            with self.subTest(label):
                status, report = self.run_check({'src/one.h': first, 'tests/two.cpp': second})
                self.assertEqual(status, 1, report)
                self.assertIn('class %s is defined more than once' % name, report)
                self.assertIn('one.h:', report)
                self.assertIn('two.cpp:', report)

    def test_definitions_that_cannot_collide_pass(self):
        first = '\n'.join([
            '// class Commented {};',
            'namespace {',
            'class Hidden {};',
            '}',
            'void f() { struct Local {}; }',
            'enum class Kind { a, b };',
            'class Forward;',
            'const char *text = "class Quoted {";',
            'const char *raw = R"(struct Raw {)";',
            'template<typename T> class Box {};',
            'namespace one { class Same {}; }',
            'class Outer { struct Detail {}; };',
        ])
        second = '\n'.join([
            '#define MACRO class Defined {};',
            'namespace { class Hidden {}; }',
            'void g() { struct Local {}; }',
            'enum class Kind { c };',
            'class Forward { };',
            'template<> class Box<int> {};',
            'namespace two { class Same {}; }',
            'class Other { struct Detail {}; };',
            'TEST_F(Fixture, Name) { struct Local {}; }',
        ])
        status, report = self.run_check({'src/one.h': first, 'tests/two.cpp': second})
        self.assertEqual(status, 0, report)
        self.assertEqual(report, '')


if __name__ == '__main__':
    unittest.main()
