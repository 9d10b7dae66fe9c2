#!/usr/bin/env python3
"""Prints the test classes of a Python test file, one a line: the classes
derived from unittest.TestCase, directly or through a class of the file."""
import ast
import sys


def base_name(node):
    if isinstance(node, ast.Attribute):
        return node.attr
    if isinstance(node, ast.Name):
        return node.id
    return ""


def main(path):
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    tests = set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            bases = {base_name(b) for b in node.bases}
            if "TestCase" in bases or bases & tests:
                tests.add(node.name)
                print(node.name)


main(sys.argv[1])
