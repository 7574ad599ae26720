"""Checks of the binding generator: python3 -m unittest tools/bindgen/test_bindgen.py"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import bindgen  # noqa: E402

HEAD = ('<?xml version="1.0"?>\n'
        '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:b="urn:mgmtapi:bindgen">\n')
TAIL = '</xs:schema>\n'


class SchemaCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='bindgen-test-')
        self.addCleanup(shutil.rmtree, self.dir)

    def schema(self, name, body):
        path = os.path.join(self.dir, name)
        with open(path, 'w', encoding='utf-8') as handle:
            handle.write(HEAD + body + TAIL)
        return path

    def model(self, *paths):
        gen, _ = bindgen.build_model(paths)
        return {r.name: r for r in gen.records}, gen

    def error(self, *paths):
        with self.assertRaises(bindgen.BindError) as caught:
            bindgen.build_model(paths)
        return str(caught.exception)


class LayoutTest(SchemaCase):
    def test_members_bits_and_names(self):
        optional = ''.join('<xs:element name="o%d" type="xs:int" minOccurs="0"/>' % i
                           for i in range(33))
        path = self.schema('s.xsd', '''
          <xs:complexType name="Wide_Type"><xs:sequence>
            <xs:element name="first-name" type="xs:string"/>
            %s
            <xs:element name="class" type="xs:string" minOccurs="0"/>
            <xs:element name="items" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
            <xs:element name="nested"><xs:complexType><xs:sequence>
              <xs:element name="deeper" minOccurs="0"><xs:complexType><xs:sequence>
                <xs:element name="leaf" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
            </xs:sequence></xs:complexType></xs:element>
            <xs:choice><xs:element name="a" type="xs:int"/>
              <xs:sequence><xs:element name="lo" type="xs:int"/>
                <xs:element name="hi" type="xs:int" minOccurs="0"/></xs:sequence></xs:choice>
            <xs:choice minOccurs="0"><xs:element name="x" type="xs:int"/>
              <xs:element name="y" type="xs:int"/></xs:choice>
          </xs:sequence></xs:complexType>
          <xs:complexType name="All_Type"><xs:all>
            <xs:element name="order" type="xs:int"/><xs:element name="b" type="xs:int" minOccurs="0"/>
          </xs:all></xs:complexType>
          <xs:complexType name="List_Type"><xs:sequence>
            <xs:element name="item" type="xs:string" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
        ''' % optional)
        records, _ = self.model(path)
        wide = records['Wide_Type']
        bits = {m.field: m.bit for m in wide.members}
        self.assertEqual(wide.presence_words, 2)
        self.assertEqual(bits['first_name'], -1)
        self.assertEqual([bits['o%d' % i] for i in (0, 31, 32)], [0, 31, 32])
        self.assertEqual(bits['class_'], 33)          # keyword: the field gets '_'
        self.assertEqual(bits['items'], -1)           # repeated: no bit
        self.assertEqual(bits['choice_2'], 34)        # an optional choice is an optional member
        self.assertEqual([m.plain for m in wide.members if m.field == 'class_'], ['class'])
        self.assertEqual(records['Wide_Type_nested_deeper'].members[0].field, 'leaf')
        self.assertEqual(records['Wide_Type_nested'].members[0].bit, 0)
        group = records['Wide_Type_choice_group_1']
        self.assertEqual((group.inline, group.has_ns, group.presence_words), (True, False, 1))
        self.assertEqual(records['Wide_Type_choice_2'].union, True)
        self.assertEqual([m.field for m in records['All_Type'].members], ['order_', 'b'])
        lst = records['List_Type']
        self.assertEqual((lst.content, lst.members[0].field, lst.members[0].count_name),
                         ('list', '_elemList', 'List_Type._elemList.count'))

        out = os.path.join(self.dir, 'out')
        bindgen.generate([path], out, out)
        with open(os.path.join(out, 'mgmtapi', 'bindings', 's.h')) as handle:
            header = handle.read()
        self.assertIn('typedef struct All_Type {\n    uint32_t presence; /* bits of the optional members */\n'
                      '    int32_t order_; /* <order> */\n    int32_t b; /* <b>, optional */\n'
                      '    mgmt_list ns_attrs; /* of mgmt_ns_attr */\n'
                      '    uint8_t order[2]; /* member positions in document order */\n} All_Type;\n\n'
                      '#define ALL_TYPE_HAS_B (1u << 0)\n', header)
        # Records are named with "struct": a member may carry its type's name.
        self.assertIn('typedef struct Wide_Type_choice {\n    uint16_t tag; /* 0 none, else the alternative below */\n'
                      '    union {\n        int32_t a; /* <a> */\n'
                      '        struct Wide_Type_choice_group_1 group_1; /* group */\n    } u;\n'
                      '} Wide_Type_choice;\n\nenum {\n    WIDE_TYPE_CHOICE_TAG_A = 1,\n'
                      '    WIDE_TYPE_CHOICE_TAG_GROUP_1 = 2\n};\n', header)
        # Bits past the 32nd are bits of presence2, and say so in their name.
        for line in ('#define WIDE_TYPE_HAS_O31 (1u << 31)\n', '#define WIDE_TYPE_HAS2_O32 (1u << 0)',
                     '#define WIDE_TYPE_HAS2_CLASS (1u << 1)', '#define WIDE_TYPE_HAS2_CHOICE_2 (1u << 2)',
                     '    mgmt_list items; /* <items>, 0..unbounded */\n',
                     '    struct Wide_Type_choice_2 choice_2; /* choice, optional */\n'):
            self.assertIn(line, header)
        self.assertNotIn('WIDE_TYPE_HAS_ITEMS', header)
        self.assertIn('List_Type_append(mgmt_binding_ctx *ctx, void *list, void *item);', header)


    def test_optional_element_without_presence_bit(self):
        path = self.schema('p.xsd', '''
          <xs:complexType name="Switch_Type"><xs:sequence>
            <xs:element name="on" type="xs:int" minOccurs="0" default="1"><xs:annotation><xs:appinfo>
              <b:no-presence/></xs:appinfo></xs:annotation></xs:element>
            <xs:element name="note" type="xs:string" minOccurs="0"/>
          </xs:sequence></xs:complexType>''')
        records, _ = self.model(path)
        on, note = records['Switch_Type'].members
        self.assertEqual((on.optional, on.bit, note.bit), (True, -1, 0))
        for body in ('<xs:element name="r" type="xs:int"><xs:annotation><xs:appinfo><b:no-presence/>'
                     '</xs:appinfo></xs:annotation></xs:element>',
                     '<xs:element name="r" type="xs:int" minOccurs="0" maxOccurs="2"><xs:annotation>'
                     '<xs:appinfo><b:no-presence/></xs:appinfo></xs:annotation></xs:element>'):
            with self.subTest(body=body):
                self.assertRegex(self.error(self.schema('q.xsd', '<xs:complexType name="Q_Type"><xs:sequence>'
                                                        + body + '</xs:sequence></xs:complexType>')),
                                 r'q\.xsd:3: b:no-presence applies to an optional element')


class ValueTest(SchemaCase):
    WIDTHS = [
        # base, facets, C type, facet min, facet max
        ('xs:int', '<xs:minInclusive value="0"/><xs:maxInclusive value="2"/>', 'uint8_t', None, 2),
        ('xs:int', '<xs:minInclusive value="-1"/><xs:maxInclusive value="8"/>', 'int8_t', -1, 8),
        ('xs:int', '<xs:minInclusive value="0"/><xs:maxInclusive value="255"/>', 'uint8_t', None, 255),
        ('xs:int', '<xs:minInclusive value="-128"/><xs:maxInclusive value="128"/>', 'int16_t', -128, 128),
        ('xs:int', '<xs:minInclusive value="1"/><xs:maxInclusive value="4094"/>', 'uint16_t', 1, 4094),
        ('xs:unsignedInt', '<xs:maxInclusive value="65536"/>', 'uint32_t', None, 65536),
        ('xs:int', '<xs:minInclusive value="60"/><xs:maxInclusive value="2147483647"/>', 'uint32_t',
         60, 2147483647),
        ('xs:integer', '<xs:minExclusive value="-200"/><xs:maxExclusive value="200"/>', 'int16_t',
         -199, 199),
        ('xs:integer', '<xs:maxInclusive value="10000000000"/>', 'int64_t', None, 10000000000),
        ('xs:unsignedShort', '', 'uint16_t', None, None),
        ('xs:long', '<xs:minInclusive value="0"/><xs:maxInclusive value="9"/>', 'int64_t', 0, 9),
        ('xs:positiveInteger', '', 'uint32_t', 1, None),
        ('xs:int', '<xs:enumeration value="4"/><xs:enumeration value="1"/><xs:enumeration value="2"/>',
         'int32_t', None, None),
        ('xs:string', '<xs:enumeration value="a"/>', 'uint16_t', None, None),
    ]

    def test_widths(self):
        body = ''.join('<xs:simpleType name="T%d"><xs:restriction base="%s">%s</xs:restriction>'
                       '</xs:simpleType>' % (i, base, facets)
                       for i, (base, facets, _, _, _) in enumerate(self.WIDTHS))
        _, gen = self.model(self.schema('w.xsd', body))
        named = {s.name: s for s in gen.simples}
        for i, (base, facets, ctype, fmin, fmax) in enumerate(self.WIDTHS):
            simple = named['T%d' % i]
            with self.subTest(base=base, facets=facets):
                self.assertEqual(simple.c_type(), ctype)
                self.assertEqual((simple.f_min, simple.f_max), (fmin, fmax))
        value_set = named['T%d' % (len(self.WIDTHS) - 2)]
        self.assertEqual((value_set.values, value_set.is_value_set), ([(1, 2), (4, 4)], True))

    def test_enum_rows(self):
        # Value = schema position; rows by bytes, prefix first; row_of_value by value.
        rows = bindgen.enum_rows(['IP4_ONLY', 'IP4_6', 'IP6_ONLY', 'IP4', 'caf\u00e9'])
        self.assertEqual(rows, [('IP4', 3, 3, 2), ('IP4_6', 1, 5, 1), ('IP4_ONLY', 0, 8, 3),
                                ('IP6_ONLY', 2, 8, 0), ('caf\u00e9', 4, 5, 4)])
        self.assertEqual(bindgen.merge_ranges([0, 1, 2, 4, 8, 9]), [(0, 2), (4, 4), (8, 9)])

    def test_restriction_chain_and_defaults(self):
        path = self.schema('c.xsd', '''
          <xs:simpleType name="Name_Type"><xs:restriction base="xs:string">
            <xs:minLength value="1"/><xs:pattern value="a+"/><xs:pattern value="b+"/>
          </xs:restriction></xs:simpleType>
          <xs:simpleType name="Mode_Type"><xs:restriction base="xs:string">
            <xs:enumeration value="off"/><xs:enumeration value="on"/></xs:restriction></xs:simpleType>
          <xs:complexType name="R_Type"><xs:sequence>
            <xs:element name="short" default="ab"><xs:simpleType><xs:restriction base="Name_Type">
              <xs:maxLength value="8"/></xs:restriction></xs:simpleType></xs:element>
            <xs:element name="mode" type="Mode_Type" default="on"/>
            <xs:element name="on" type="xs:boolean" default="1"/>
          </xs:sequence></xs:complexType>''')
        records, gen = self.model(path)
        short, mode, on = records['R_Type'].members
        self.assertEqual((short.simple.facet_name, short.simple.base.name, short.simple.max_length),
                         ('R_Type.short', 'Name_Type', 8))
        self.assertEqual(short.simple.base.pattern, '(a+)|(b+)')
        self.assertEqual((short.default, mode.default, on.default),
                         (('ab', 0, 0), ('on', 1, 1), (None, 1, 1)))


class NamingTest(SchemaCase):
    def test_element_bases_fall_back_to_record_names(self):
        a = self.schema('a.xsd', '''<xs:include schemaLocation="b.xsd"/>
          <xs:complexType name="A_Type"><xs:sequence>
            <xs:element name="peer"><xs:complexType/></xs:element>
            <xs:element name="only"><xs:complexType/></xs:element></xs:sequence></xs:complexType>''')
        b = self.schema('b.xsd', '''<xs:include schemaLocation="a.xsd"/>
          <xs:complexType name="B_Type"><xs:sequence>
            <xs:element name="peer"><xs:complexType/></xs:element></xs:sequence></xs:complexType>''')
        records, _ = self.model(a, b)
        self.assertEqual(records['A_Type_peer'].base_name, 'A_Type_peer')
        self.assertEqual(records['B_Type_peer'].base_name, 'B_Type_peer')
        self.assertEqual(records['A_Type_only'].base_name, 'only')

    def test_errors_name_the_places(self):
        cases = [
            ('''<xs:complexType name="A"><xs:annotation><xs:appinfo><b:base>x</b:base></xs:appinfo>
                </xs:annotation></xs:complexType>
                <xs:simpleType name="B"><xs:annotation><xs:appinfo><b:base>x</b:base></xs:appinfo>
                </xs:annotation><xs:restriction base="xs:string"/></xs:simpleType>''',
             r'e\.xsd:5: base name "x" is also the base of the type at .*e\.xsd:3'),
            ('<xs:complexType name="A"><xs:sequence>\n<xs:element name="v" type="Nope"/>'
             '</xs:sequence></xs:complexType>', r'e\.xsd:4: unknown type "Nope"'),
            ('<xs:complexType name="A"><xs:sequence>\n<xs:any/></xs:sequence></xs:complexType>',
             r'e\.xsd:4: xs:any wildcards are not supported'),
            # Two records whose bit names meet once upper-cased.
            ('<xs:complexType name="A_b"><xs:sequence><xs:element name="c" type="xs:int" minOccurs="0"/>'
             '</xs:sequence></xs:complexType>\n<xs:complexType name="A_B"><xs:sequence>'
             '<xs:element name="c" type="xs:int" minOccurs="0"/></xs:sequence></xs:complexType>',
             r'e\.xsd:4: constant name "A_B_HAS_C" is also used at .*e\.xsd:3'),
        ]
        for body, message in cases:
            with self.subTest(message=message):
                self.assertRegex(self.error(self.schema('e.xsd', body)), message)

    def test_referenced_schema_names_collide(self):
        # A schema of the library run that the test schema does not include.
        lib = self.schema('lib.xsd', '<xs:complexType name="P_Type"/>')
        test = self.schema('test.xsd', '<xs:complexType name="P_Type"/>')
        with self.assertRaisesRegex(bindgen.BindError, r'record name "P_Type" is also used at'):
            bindgen.build_model([test], references=[lib])

    def test_main_reports_and_fails(self):
        path = self.schema('m.xsd', '<xs:element name="m" type="Missing"/>')
        err = io.StringIO()
        with redirect_stderr(err):
            status = bindgen.main(['--include-dir', self.dir, '--source-dir', self.dir, path])
        self.assertEqual(status, 1)
        self.assertRegex(err.getvalue(), r'm\.xsd:3: unknown type "Missing"')


@unittest.skipUnless(shutil.which('gcc') and shutil.which('g++'), 'needs gcc and g++')
class CompileTest(SchemaCase):
    def test_generated_code_compiles_warning_free(self):
        shared = self.schema('shared-types.xsd', '''
          <xs:simpleType name="Name_Type"><xs:restriction base="xs:string">
            <xs:maxLength value="8"/></xs:restriction></xs:simpleType>
          <xs:simpleType name="Mode_Type"><xs:restriction base="xs:string">
            <xs:enumeration value="a&quot;\\?"/><xs:enumeration value="b"/></xs:restriction></xs:simpleType>
          <xs:simpleType name="Flag_Type"><xs:restriction base="xs:int">
            <xs:enumeration value="-2147483648"/><xs:enumeration value="1"/></xs:restriction>
          </xs:simpleType>
          <xs:complexType name="Pair_Type"><xs:sequence><xs:element name="k" type="Name_Type"/>
            <xs:element name="v" type="xs:long" minOccurs="0"/></xs:sequence></xs:complexType>''')
        main = self.schema('main.xsd', '''<xs:include schemaLocation="shared-types.xsd"/>
          <xs:complexType name="Arr_Type"><xs:sequence>
            <xs:element name="p" type="Pair_Type" maxOccurs="4"><xs:annotation><xs:appinfo>
              <b:array/></xs:appinfo></xs:annotation></xs:element></xs:sequence></xs:complexType>
          <xs:element name="main"><xs:complexType><xs:sequence>
            <xs:element name="pair" type="Pair_Type"/>
            <xs:element name="Pair_Type" type="Pair_Type" minOccurs="0"/>
            <xs:element name="pair2" type="Pair_Type"/>
            <xs:element name="mode" type="Mode_Type" default="b"/>
            <xs:element name="flag" type="Flag_Type"/>
            <xs:element name="blob" type="xs:anyType" minOccurs="0"/>
            <xs:element name="arr" type="Arr_Type"/>
            <xs:choice><xs:element name="one" type="Pair_Type"/>
              <xs:element name="many" type="Name_Type" maxOccurs="3"><xs:annotation><xs:appinfo>
                <b:array overflow="stop"/></xs:appinfo></xs:annotation></xs:element></xs:choice>
            <xs:element name="all"><xs:complexType><xs:all>
              <xs:element name="x" type="xs:boolean"/><xs:element name="y" type="xs:byte"/>
            </xs:all></xs:complexType></xs:element>
          </xs:sequence></xs:complexType></xs:element>''')
        # Records of another schema held only in a list: named by sizeof alone.
        lists = self.schema('lists.xsd', '''<xs:include schemaLocation="shared-types.xsd"/>
          <xs:complexType name="Pairs_Type"><xs:sequence>
            <xs:element name="p" type="Pair_Type" maxOccurs="unbounded"/></xs:sequence></xs:complexType>''')
        inc, src = os.path.join(self.dir, 'inc'), os.path.join(self.dir, 'src')
        bindgen.generate([shared, main, lists], inc, src)
        flags = ['-Wall', '-Wextra', '-Werror', '-I' + os.path.join(REPO, 'include'), '-I' + REPO,
                 '-I' + inc, '-I' + src]
        for name in ('shared_types', 'main', 'lists'):
            header = os.path.join(inc, 'mgmtapi', 'bindings', name + '.h')
            # A member named like its type must not change the name's meaning in C++.
            for cmd in (['gcc', '-std=c99', '-pedantic', '-fsyntax-only', '-x', 'c', header],
                        ['g++', '-std=c++17', '-pedantic', '-fsyntax-only', '-x', 'c++', header],
                        ['g++', '-std=c++17', '-c', os.path.join(src, name + '.cc'),
                         '-o', os.path.join(self.dir, name + '.o')]):
                run = subprocess.run(cmd + flags, capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, ' '.join(cmd[:2]) + ' ' + name + '\n' + run.stderr)


if __name__ == '__main__':
    unittest.main()


class SecretTableTest(SchemaCase):
    def test_paths_follow_choices_and_types_and_leave_encoded_secrets_out(self):
        path = self.schema('box.xsd', '''
          <xs:simpleType name="Key_Type"><xs:annotation><xs:appinfo><b:secret/></xs:appinfo></xs:annotation>
            <xs:restriction base="xs:string"/></xs:simpleType>
          <xs:complexType name="Lock_Type"><xs:sequence>
            <xs:element name="key" type="Key_Type"/></xs:sequence></xs:complexType>
          <xs:element name="box"><xs:complexType><xs:sequence>
            <xs:choice><xs:element name="lock" type="Lock_Type"/><xs:element name="open" type="xs:int"/></xs:choice>
            <xs:element name="pin" type="xs:string">
              <xs:annotation><xs:appinfo><b:secret form="encoded"/></xs:appinfo></xs:annotation></xs:element>
            <xs:element name="label" type="xs:string"/>
          </xs:sequence></xs:complexType></xs:element>''')
        gen, chosen = bindgen.build_model([path])
        self.assertEqual(bindgen.secret_paths(gen, chosen), ['box/lock/key'])

    def test_an_unknown_form_is_refused(self):
        path = self.schema('bad.xsd', '''
          <xs:element name="bad"><xs:complexType><xs:sequence><xs:element name="pin" type="xs:string">
            <xs:annotation><xs:appinfo><b:secret form="hashed"/></xs:appinfo></xs:annotation></xs:element>
          </xs:sequence></xs:complexType></xs:element>''')
        self.assertIn('b:secret form', self.error(path))
