package classes.Foo;

public class FooTest {
}
